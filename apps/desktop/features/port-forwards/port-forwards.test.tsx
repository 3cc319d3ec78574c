import type { ServiceSummary } from '@/lib/engine-api';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { TooltipProvider } from '@/components/ui';
import { layOutListTable } from '@/features/list-frame/testing/list-layout';
import type { PortForwardSession } from '@/lib/engine-api';
import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { answer, callsOf, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { context, diagnosis } from '@/stores/cluster/testing/fixtures';
import { portForwardSession } from '@/stores/cluster/testing/network-fixtures';
import { contractSample } from '@/lib/engine-api/testing/contract-sample';
import { PortForwardsView } from './components/port-forwards-view';
import { canStart, startRequest, type FormState } from './lib/port-forward-form';
import { trafficText } from './lib/traffic-text';

const session = (over: Partial<PortForwardSession> = {}) =>
  portForwardSession({ activeConnections: 1, totalConnections: 3, bytesSent: 1536, bytesReceived: 1023, ...over });

const service = (name: string, namespace: string, port: number): ServiceSummary => ({
  name,
  namespace,
  type: 'ClusterIP',
  status: 'Active',
  readyEndpoints: 1,
  totalEndpoints: 1,
  age: '1m',
  ports: [{ port }],
});
const services = [service('web', 'shop', 443), service('api', 'default', 8080)];

const view = () =>
  render(
    <TooltipProvider>
      <PortForwardsView />
    </TooltipProvider>,
  );

const choose = (trigger: string, option: string) => {
  fireEvent.click(screen.getByTestId(trigger));
  fireEvent.click(screen.getByRole('option', { name: option }));
};

beforeEach(() => {
  resetFakeTransport();
  layOutListTable();
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    currentNamespace: 'shop',
    diagnosticResult: diagnosis('a') as never,
    availableNamespaces: ['all', 'default', 'shop'],
    services: KeyedRows.of(services, namespacedKey),
    isServicesLoading: false,
    hasLoadedServicesOnce: true,
  });
  answer('services.list', { items: services, totalCount: 2 });
  answer('pods.list', { items: [], totalCount: 0 });
  answer('portforwards.list', { items: [] });
  answer('networking.counts', {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('traffic texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KiB'],
    [5 * 1024 * 1024, '5.0 MiB'],
    [3 * 1024 ** 5, '3072.0 TiB'],
  ])('%d bytes read %s', (bytes, text) => expect(trafficText(bytes)).toBe(text));
});

describe('start rules', () => {
  const form = (over: Partial<FormState>): FormState => ({
    kind: 'service',
    namespace: 'shop',
    name: 'web',
    remotePort: '',
    localPort: '',
    starting: false,
    ...over,
  });
  it.each([
    ['a service without a remote port', true, form({})],
    ['a pod without a remote port', false, form({ kind: 'pod' })],
    ['a pod with port 0', false, form({ kind: 'pod', remotePort: '0' })],
    ['a pod with a port', true, form({ kind: 'pod', remotePort: '8080' })],
    ['a blank name', false, form({ name: '  ' })],
    ['while starting', false, form({ starting: true })],
  ])('%s: can start %s', (_, can, f) => expect(canStart(f)).toBe(can));

  it('sends ports that are empty or not numbers as 0 and trims the name', () => {
    expect(startRequest(form({ name: ' web ', remotePort: 'abc', localPort: '' }))).toEqual({
      namespace: 'shop',
      targetKind: 'service',
      targetName: 'web',
      remotePort: 0,
      localPort: 0,
    });
  });
});

describe('PortForwardsView', () => {
  it("shows the engine's session with a stop button for the active one", async () => {
    answer('portforwards.list', contractSample('portforwards.list'));
    view();
    await act(settle);
    const [row] = screen.getAllByTestId('portforwards-row');
    const s = contractSample('portforwards.list').items![0]!;
    expect(row!.textContent).toContain(`${s.address}:${s.localPort}`);
    expect(within(row!).getByTestId('port-forward-traffic').textContent).toBe('↑ 0 B · ↓ 0 B');
    expect(within(row!).getByRole('button', { name: `Stop port forward ${s.id}` })).toBeTruthy();
  });

  it('starts on "default" when every namespace is selected', () => {
    useClusterStore.setState({ currentNamespace: 'all' });
    view();
    expect(screen.getByTestId('port-forward-namespace').textContent).toContain('default');
    expect(screen.getByText('namespace: default')).toBeTruthy();
  });

  it("starts on the identity's own namespace, and says why, when it may not list all namespaces", async () => {
    // Before the diagnosis says so, nothing is read.
    useClusterStore.setState({ currentNamespace: 'all', diagnosticResult: null });
    view();
    await act(async () => {});
    expect(callsOf('services.list')).toEqual([]);
    cleanup();
    useClusterStore.setState({
      diagnosticResult: diagnosis('a', 'connected', false) as never,
      currentNamespace: 'all',
      rbacMode: 'namespace-scoped',
      availableContexts: [{ ...context('a'), namespace: 'shop', status: 'connected', latencyMs: 1 }],
      namespacesRefusal: 'namespaces is forbidden',
    });
    view();
    expect(screen.getByTestId('port-forward-namespace').textContent).toContain('shop');
    expect(screen.getByTestId('list-narrowed-scope').textContent).toBe(
      'Showing namespace "shop" only: this identity may not list all namespaces (namespaces is forbidden).',
    );
    await act(async () => {});
    expect(callsOf('services.list')).toEqual([{ contextName: 'a', namespace: 'shop' }]);
    // Another namespace chosen here is not the narrowed one.
    choose('port-forward-namespace', 'default');
    expect(screen.queryByTestId('list-narrowed-scope')).toBeNull();
  });

  it('choosing a service fills its first port; another namespace clears it; a pod needs a port', async () => {
    view();
    choose('port-forward-target', 'web');
    const remote = screen.getByTestId('port-forward-remote-port') as HTMLInputElement;
    expect(remote.value).toBe('443');
    expect((screen.getByTestId('port-forward-start') as HTMLButtonElement).disabled).toBe(false);

    choose('port-forward-namespace', 'default');
    expect(remote.value).toBe('');
    expect(screen.getByTestId('port-forward-target').textContent).toContain('Select a service');

    choose('port-forward-target-kind', 'Pod');
    await act(settle);
    expect(screen.getByTestId('port-forward-target').textContent).toContain('No pods in default');
    expect((screen.getByTestId('port-forward-start') as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows the engine sessions with traffic, a stopped one with its error and no stop button', async () => {
    answer('portforwards.list', {
      items: [
        session(),
        session({ id: 'pf-2', status: 'stopped', lastError: 'pod web-0 was deleted', targetPod: 'web' }),
      ],
    });
    view();
    await act(settle);
    const rows = screen.getAllByTestId('portforwards-row');
    expect(rows).toHaveLength(2);
    expect(within(rows[0]!).getByTestId('port-forward-traffic').textContent).toBe('↑ 1.5 KiB · ↓ 1023 B');
    expect(within(rows[0]!).getByText('pod web-0')).toBeTruthy();
    expect(within(rows[0]!).getByText('127.0.0.1:40123')).toBeTruthy();
    expect(within(rows[1]!).getByText('pod web-0 was deleted')).toBeTruthy();
    expect(within(rows[1]!).queryByRole('button')).toBeNull();
    expect(within(rows[1]!).getByText('—')).toBeTruthy();
    expect(screen.getByText('1 active')).toBeTruthy();
    expect(screen.getByText('2 live conn')).toBeTruthy();
    expect(screen.getByText('6 total')).toBeTruthy();

    answer('portforwards.stop', session({ status: 'stopped' }));
    fireEvent.click(within(rows[0]!).getByRole('button', { name: 'Stop port forward pf-1' }));
    await act(settle);
    expect(callsOf('portforwards.stop')).toEqual([{ id: 'pf-1' }]);
  });

  it('polls the sessions every 2 seconds while shown', async () => {
    vi.useFakeTimers();
    const { unmount } = view();
    await act(settle);
    expect(callsOf('portforwards.list')).toHaveLength(1);
    await act(async () => {
      vi.advanceTimersByTime(4000);
      await settle();
    });
    expect(callsOf('portforwards.list')).toHaveLength(3);
    unmount();
    vi.advanceTimersByTime(4000);
    expect(callsOf('portforwards.list')).toHaveLength(3);
  });
});
