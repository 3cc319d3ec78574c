import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));
// Which pods' status cells drew, to see what a change redraws.
const badgeDrawn = vi.hoisted(() => [] as string[]);
vi.mock('./components/pod-status-badge', async (original) => {
  const { PodStatusBadge } = await original<typeof import('./components/pod-status-badge')>();
  return {
    PodStatusBadge: (props: Parameters<typeof PodStatusBadge>[0]) => {
      badgeDrawn.push(props.pod.name);
      return PodStatusBadge(props);
    },
  };
});

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import type { PodSummary } from '@/lib/engine-api';
import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { PodsView } from './index';

const pod = (namespace: string, name: string, over: Partial<PodSummary> = {}): PodSummary => ({
  name,
  namespace,
  status: 'Running',
  ready: '1/1',
  restarts: 0,
  age: '1m',
  nodeName: 'worker-1',
  containers: [{ name: 'app', image: 'nginx', ready: true, restartCount: 0, state: 'Running' }],
  ...over,
});

const pods = [
  pod('shop', 'web-1', { labels: { app: 'web' } }),
  pod('shop', 'web-2', { status: 'CrashLoopBackOff', ready: '0/1', nodeName: 'worker-2' }),
  pod('ops', 'agent', { nodeName: 'worker-1.example.internal' }),
];

const names = () => screen.queryAllByTestId('list-row').map((r) => r.getAttribute('data-row-key'));
const view = () =>
  render(
    <TooltipProvider>
      <PodsView />
    </TooltipProvider>,
  );

beforeEach(() => {
  resetFakeTransport();
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'list-table' ? 400 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    connectionStatus: 'connected',
    currentNamespace: 'all',
    pods: KeyedRows.of(pods, namespacedKey),
    totalPodsCount: 3,
    hasLoadedPodsOnce: true,
    isPodsLoading: false,
  });
});
afterEach(cleanup);

describe('PodsView', () => {
  it('shows the pods with pill counts and filters on a node from its cell, both name forms', () => {
    view();
    expect(names()).toEqual(['ops/agent', 'shop/web-1', 'shop/web-2']);
    expect(screen.getByTestId('pill-failing').textContent).toBe('Failing1');
    fireEvent.click(screen.getAllByRole('button', { name: 'worker-1' })[0]!);
    expect(useClusterStore.getState().podNodeFilter).toBe('worker-1');
    expect(names()).toEqual(['ops/agent', 'shop/web-1']);
    expect(screen.getByTestId('list-footer-scope').textContent).toContain('node: worker-1');
    expect(screen.getByTestId('list-footer-scope').textContent).not.toContain('filtered from');
    fireEvent.click(screen.getByRole('button', { name: 'Clear node filter' }));
    expect(useClusterStore.getState().podNodeFilter).toBeNull();
  });

  it('names the label chip after its source and clears both', () => {
    useClusterStore.setState({ podLabelFilter: 'app=web', podLabelFilterSource: 'Deployment: web' });
    view();
    expect(names()).toEqual(['shop/web-1']);
    fireEvent.click(screen.getByRole('button', { name: 'Clear deployment filter' }));
    expect(useClusterStore.getState()).toMatchObject({ podLabelFilter: null, podLabelFilterSource: null });
  });

  it('passes selected pods to the bulk delete also when they are filtered out', async () => {
    view();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select shop/web-2' }));
    await act(async () => {
      fireEvent.change(screen.getByTestId('list-search'), { target: { value: 'agent' } });
    });
    expect(names()).toEqual(['ops/agent']);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Selected (1)' }));
    expect(useClusterStore.getState().bulkDeleteConfirmPods).toEqual([
      { context: 'a', namespace: 'shop', name: 'web-2' },
    ]);
    expect(screen.getByTestId('selection-bar').textContent).toContain('1 pod selected');
  });

  it('drops an expanded pod when its deletion arrives', () => {
    view();
    fireEvent.click(
      within(screen.getAllByTestId('list-row')[1]!).getByRole('button', { name: 'Expand containers & sidecars' }),
    );
    expect(screen.getByText('Containers & Sidecars (1)')).toBeTruthy();
    act(() => {
      const { rows } = useClusterStore.getState().pods.apply([{ key: 'shop/web-1', row: undefined }]);
      useClusterStore.setState({ pods: rows });
    });
    expect(names()).toEqual(['ops/agent', 'shop/web-2']);
    expect(screen.queryByText('Containers & Sidecars (1)')).toBeNull();
  });

  it('redraws only the rows of changed pods when changes arrive', () => {
    view();
    badgeDrawn.length = 0;
    act(() => {
      const changed = pod('shop', 'web-2', { status: 'Running', ready: '1/1' });
      const { rows } = useClusterStore.getState().pods.apply([{ key: 'shop/web-2', row: changed }]);
      useClusterStore.setState({ pods: rows });
    });
    expect(badgeDrawn).toEqual(['web-2']);
    expect(screen.getByTestId('pill-failing').textContent).toBe('Failing0');
  });

  it('opens the inspector on a row click but not from the node cell', () => {
    view();
    fireEvent.click(screen.getByText('agent'));
    expect(useClusterStore.getState().selectedResource).toMatchObject({ kind: 'Pod', name: 'agent', namespace: 'ops' });
    useClusterStore.setState({ selectedResource: null });
    fireEvent.click(screen.getAllByRole('button', { name: 'worker-2' })[0]!);
    expect(useClusterStore.getState().selectedResource).toBeNull();
  });

  it('shows the namespace hint and the empty state for an empty namespace', () => {
    useClusterStore.setState({ currentNamespace: 'empty' });
    view();
    expect(screen.getByTestId('namespace-hint').textContent).toContain(
      'No workloads running in namespace "empty" (3 active pods available in cluster)',
    );
    expect(screen.getByText('No pods scheduled in "empty"')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'View All Namespaces (3)' }));
    expect(useClusterStore.getState().currentNamespace).toBe('all');
  });

  it('says the pods of a namespace may not be listed instead of "No pods"', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fail(
      'pods.list',
      'failed to list pods: pods is forbidden: User "dev" cannot list resource "pods" in API group "" in the namespace "locked"',
      'K8S_FORBIDDEN',
    );
    useClusterStore.setState({ currentNamespace: 'locked', pods: KeyedRows.empty(), hasLoadedPodsOnce: false });
    view();
    const refusal = await screen.findByTestId('read-refusal');
    expect(refusal.getAttribute('data-explanation')).toBe('forbidden');
    expect(refusal.textContent).toContain('Not allowed to list pods in namespace locked');
    expect(refusal.textContent).toContain('The cluster understood you, but said no');
    expect(screen.getByTestId('read-refusal-message').textContent).toContain('pods is forbidden: User "dev"');
    expect(screen.queryByText(/No pods/)).toBeNull();
  });

  it('asks to import a kubeconfig when offline without a context', () => {
    useClusterStore.setState({ connectionStatus: 'offline', currentContext: '' });
    view();
    expect(screen.getByText('Connect or import a kubeconfig file to view and manage live pods.')).toBeTruthy();
  });

  it('keeps the pods of an unreachable context, says they are not current, and a failed Refresh says it failed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fail('pods.list', 'dial tcp 127.0.0.1:6443: connection refused', 'K8S_UNREACHABLE');
    useClusterStore.setState({
      connectionStatus: 'offline',
      reach: { reachable: false, since: Date.parse('2026-01-01T10:00:00Z'), reason: 'connection refused' },
    });
    view();
    expect(screen.queryByText('No Cluster Connected')).toBeNull();
    expect(names()).toHaveLength(3);
    for (const id of ['list-not-current', 'list-footer-not-current']) {
      expect(screen.getByTestId(id).textContent).toMatch(/^Not current — the cluster could not be reached since/);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Refresh list' }));
    await act(async () => {});
    expect(toast.info).not.toHaveBeenCalledWith('Refreshed pod telemetry');
    expect(toast.error).toHaveBeenCalledWith(
      'Could not refresh pod telemetry: dial tcp 127.0.0.1:6443: connection refused',
    );
  });
});

describe('the pod columns in a narrow window', () => {
  const headers = () => screen.getAllByRole('columnheader').map((h) => h.textContent ?? '');
  const narrow = () =>
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'list-table' ? 760 : 0;
    });

  it.each<[string, Partial<ReturnType<typeof useClusterStore.getState>>, boolean]>([
    ['keep the namespace while all namespaces are shown', { currentNamespace: 'all' }, true],
    ['let the namespace go first while one namespace is shown', { currentNamespace: 'shop' }, false],
    [
      'let it go for an identity shown its own namespace only',
      {
        currentNamespace: 'all',
        rbacMode: 'namespace-scoped',
        availableContexts: [{ name: 'a', namespace: 'shop' } as never],
      },
      false,
    ],
  ])('%s', (_case, state, namespaceShown) => {
    narrow();
    useClusterStore.setState(state);
    view();
    const shown = headers();
    expect(shown.some((h) => h.startsWith('Namespace'))).toBe(namespaceShown);
    // What gives way is of lower rank: the pod's IP goes before its name or status.
    expect(shown.some((h) => h.startsWith('IP'))).toBe(false);
    expect(shown.some((h) => h.startsWith('Name'))).toBe(true);
    expect(shown.some((h) => h.startsWith('Status'))).toBe(true);
  });
});
