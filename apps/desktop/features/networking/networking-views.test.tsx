import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import servicesSample from '@/contract/samples/services.list.json';
import { EndpointsView } from './components/endpoints-view';
import { IngressesView } from './components/ingresses-view';
import { ServicesView } from './components/services-view';

const service = (namespace: string, name: string, over: Record<string, unknown> = {}) => ({
  name,
  namespace,
  type: 'ClusterIP',
  status: 'Active',
  readyEndpoints: 1,
  totalEndpoints: 1,
  clusterIP: '10.0.0.1',
  ports: [{ protocol: 'TCP', port: 80, targetPort: '8080' }],
  age: '1m',
  creationTimestamp: '2026-01-01T00:00:00Z',
  ...over,
});

const gateway = (kind: string, name: string, namespace?: string) => ({
  kind,
  name,
  ...(namespace && { namespace }),
  status: 'Accepted',
  age: '1m',
});

const names = () => screen.queryAllByTestId('list-row').map((r) => r.getAttribute('data-row-key'));
const settle = () => act(async () => {});
const show = async (ui: React.ReactNode) => {
  render(<TooltipProvider>{ui}</TooltipProvider>);
  await settle();
};
const writeText = vi.fn(async () => {});

beforeEach(() => {
  resetFakeTransport();
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'list-table' ? 400 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  writeText.mockClear();
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    connectionStatus: 'connected',
    currentNamespace: 'all',
    autoRefreshInterval: 0,
  });
});
afterEach(cleanup);

describe('ServicesView', () => {
  it('loads the services of the context shown and lists the contract sample', async () => {
    answer('services.list', servicesSample.result);
    await show(<ServicesView />);
    expect(callsOf('services.list')).toEqual([{ contextName: 'a', namespace: '' }]);
    expect(names()).toEqual(['contract-samples/web']);
    const row = screen.getByTestId('list-row');
    expect(row.textContent).toContain('ClusterIP');
    expect(row.textContent).toContain('80/TCP');
    expect(row.textContent).toContain('app=web');
  });

  it('refreshes without a toast, reloads on a namespace change and opens a row in the inspector', async () => {
    const rows = [service('shop', 'web'), service('shop', 'db', { clusterIP: 'None', type: 'NodePort' })];
    answer('services.list', { items: rows, totalCount: 2 });
    await show(<ServicesView />);
    // Counted from what each step adds: the list also reads again on its own
    // a period after each read, and a slow machine can reach that period.
    const beforeRefresh = callsOf('services.list').length;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh services' }));
    await settle();
    expect(callsOf('services.list').length).toBeGreaterThan(beforeRefresh);
    expect(toast.info).not.toHaveBeenCalled();
    const beforeNamespace = callsOf('services.list').length;
    act(() => useClusterStore.getState().setCurrentNamespace('shop'));
    await settle();
    expect(callsOf('services.list').length).toBeGreaterThan(beforeNamespace);
    expect(screen.getByTestId('pill-NodePort').textContent).toBe('NodePort1');
    fireEvent.click(screen.getAllByTestId('list-row')[0]!);
    expect(useClusterStore.getState().selectedResource).toEqual({
      kind: 'Service',
      name: 'db',
      namespace: 'shop',
      status: 'Active',
      data: rows[1],
    });
  });

  it('copies a quoted describe command and confirms it', async () => {
    answer('services.list', { items: [service('ops', 'x;$(id)')], totalCount: 1 });
    await show(<ServicesView />);
    fireEvent.click(screen.getByRole('button', { name: 'Copy kubectl describe for x;$(id)' }));
    await settle();
    expect(writeText).toHaveBeenCalledWith("kubectl --context a describe service 'x;$(id)' -n ops");
    expect(toast.success).toHaveBeenCalledWith("Copied: kubectl --context a describe service 'x;$(id)' -n ops");
  });

  it('is read once while shown, then follows its watch; read again only at the auto-refresh period', async () => {
    vi.useFakeTimers();
    try {
      answer('services.list', { items: [], totalCount: 0 });
      answer('watch.subscribe', { watchId: 'w1', state: { state: 'starting', since: '', reason: '' } });
      answer('watch.unsubscribe', { success: true });
      const { unmount } = render(
        <TooltipProvider>
          <ServicesView />
        </TooltipProvider>,
      );
      await act(() => vi.advanceTimersByTimeAsync(60_000));
      expect(callsOf('services.list')).toHaveLength(1);
      expect(callsOf('watch.subscribe')).toEqual([{ contextName: 'a', kind: 'services', namespace: '' }]);
      act(() => useClusterStore.setState({ autoRefreshInterval: 5000 }));
      await act(() => vi.advanceTimersByTimeAsync(5000));
      expect(callsOf('services.list')).toHaveLength(2);
      unmount();
      expect(callsOf('watch.unsubscribe')).toEqual([{ watchId: 'w1' }]);
      await act(() => vi.advanceTimersByTimeAsync(15_000));
      expect(callsOf('services.list')).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('offers the kubeconfig import when offline without a context', async () => {
    useClusterStore.setState({ connectionStatus: 'offline', currentContext: '' });
    answer('services.list', { items: [], totalCount: 0 });
    await show(<ServicesView />);
    expect(screen.getByText('No Cluster Connected')).toBeTruthy();
    expect(screen.getByText('Connect or import a kubeconfig file to view live services.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Import Kubeconfig' }));
    expect(useClusterStore.getState()).toMatchObject({ isKubeconfigModalOpen: true, kubeconfigModalTab: 'browse' });
  });

  it('keeps the rows of an unreachable context and says they are not current, in header and footer', async () => {
    answer('services.list', { items: [service('ops', 'web')], totalCount: 1 });
    await show(<ServicesView />);
    act(() =>
      useClusterStore.setState({
        connectionStatus: 'offline',
        reach: { reachable: false, since: Date.parse('2026-01-01T10:00:00Z'), reason: 'connection refused' },
      }),
    );
    expect(screen.queryByText('No Cluster Connected')).toBeNull();
    expect(screen.getAllByTestId('list-row')).toHaveLength(1);
    for (const id of ['list-not-current', 'list-footer-not-current']) {
      expect(screen.getByTestId(id).textContent).toMatch(
        /^Not current — the cluster could not be reached since .+; retrying$/,
      );
    }
  });
});

describe('EndpointsView', () => {
  it('marks a warning pill with an icon only while it counts rows', async () => {
    const endpoints = (name: string, readyCount: number, notReadyCount: number) => ({
      name,
      namespace: 'shop',
      status: notReadyCount > 0 ? 'Not Ready' : 'Ready',
      readyCount,
      notReadyCount,
      age: '1m',
    });
    answer('endpoints.list', { items: [endpoints('a', 1, 0), endpoints('b', 0, 2)], totalCount: 2 });
    await show(<EndpointsView />);
    expect(screen.getByTestId('pill-not-ready').querySelector('svg')).not.toBeNull();
    expect(screen.getByTestId('pill-ready').querySelector('svg')).toBeNull();
    fireEvent.click(screen.getByTestId('pill-not-ready'));
    expect(names()).toEqual(['shop/b']);
  });
});

describe('IngressesView', () => {
  beforeEach(() => {
    answer('ingresses.list', {
      items: [
        { name: 'web', namespace: 'default', status: 'Ready', age: '1m' },
        { name: 'api', namespace: 'default', status: 'Pending', age: '1m' },
      ],
      totalCount: 2,
    });
    answer('gatewayresources.list', {
      items: [
        gateway('GatewayClass', 'shared'),
        gateway('Gateway', 'edge', 'default'),
        gateway('HTTPRoute', 'r', 'ops'),
      ],
      totalCount: 3,
      available: true,
    });
  });

  it('keeps each list its filter across the switch and loads both lists once', async () => {
    await show(<IngressesView />);
    expect(callsOf('ingresses.list')).toHaveLength(1);
    expect(callsOf('gatewayresources.list')).toHaveLength(1);
    fireEvent.click(screen.getByTestId('pill-pending'));
    expect(names()).toEqual(['default/api']);
    fireEvent.click(screen.getByRole('tab', { name: /Gateway API/ }));
    expect(names()).toEqual(['Gateway/default/edge', 'HTTPRoute/ops/r', 'GatewayClass//shared']);
    fireEvent.click(screen.getByRole('tab', { name: /Ingresses/ }));
    expect(screen.getByTestId('pill-pending').getAttribute('aria-pressed')).toBe('true');
    expect(names()).toEqual(['default/api']);
  });

  it('lists GatewayClasses only under every namespace, without a namespace option', async () => {
    await show(<IngressesView />);
    fireEvent.click(screen.getByRole('tab', { name: /Gateway API/ }));
    const classRow = screen.getAllByTestId('list-row')[2]!;
    expect(within(classRow).getByText('Cluster Scope')).toBeTruthy();
    fireEvent.click(within(classRow).getByRole('button', { name: 'Copy kubectl describe for shared' }));
    await settle();
    expect(writeText).toHaveBeenCalledWith('kubectl --context a describe gatewayclass shared');
    act(() => useClusterStore.getState().setCurrentNamespace('default'));
    await settle();
    expect(names()).toEqual(['Gateway/default/edge']);
    expect(screen.getByTestId('pill-GatewayClass').textContent).toBe('GatewayClass0');
  });

  it('tells a cluster without the Gateway API apart from an empty scope', async () => {
    answer('gatewayresources.list', { items: [], totalCount: 0, available: false });
    await show(<IngressesView />);
    fireEvent.click(screen.getByRole('tab', { name: /Gateway API/ }));
    expect(
      screen.getByText(
        'Gateway API CRDs (GatewayClass, Gateway, HTTPRoute, GRPCRoute) were not detected on the connected cluster.',
      ),
    ).toBeTruthy();
  });
});
