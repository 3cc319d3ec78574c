import { useState } from 'react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui/tooltip';
import { initialClusterFields, KeyedRows, useClusterStore, type ClusterState } from '@/stores/cluster-store';
import { answer, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { diagnosis, list, pod } from '@/stores/cluster/testing/fixtures';
import { ClusterOverview } from './components/cluster-overview';
import { DiagnosticsDrawer } from './components/diagnostics-drawer';

const overview = {
  totalNodes: 2,
  readyNodes: 1,
  totalPods: 3,
  runningPods: 3,
  podCapacity: 220,
  podPercent: 1,
  cpuPercent: 40,
  memoryPercent: 12.34,
  hasMetrics: false,
  nodes: [
    { name: 'node-a', status: 'Ready', cpuPercent: 40, memoryPercent: 10, podCapacity: 0, activePods: 2 },
    { name: 'node-b', status: 'NotReady', cpuPercent: 0, memoryPercent: 0, podCapacity: 110, activePods: 1 },
  ],
  warningEvents: [],
  workloads: { statefulSets: { total: 1, ready: 0, degraded: 1, unreadyList: ['prod/db (1/3)'] } },
};

beforeEach(() => {
  resetFakeTransport();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.info).mockClear();
  vi.mocked(toast.error).mockClear();
  answer('clusters.overview', overview);
  answer('pods.list', list([]));
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'dev',
    connectionStatus: 'connected',
    diagnosticResult: diagnosis('dev'),
    clusterOverview: overview,
    availableNamespaces: ['all', 'default', 'prod'],
  });
});
afterEach(cleanup);

const wrap = () =>
  render(
    <TooltipProvider>
      <ClusterOverview />
    </TooltipProvider>,
  );

describe('ClusterOverview', () => {
  it('shows the connection panel when offline with no overview read', () => {
    answer('clusters.detectSystemConfigs', { discoveredFiles: [], contexts: [] });
    useClusterStore.setState({ connectionStatus: 'offline', clusterOverview: null });
    wrap();
    expect(screen.queryByTestId('cluster-overview')).toBeNull();
  });

  it('keeps the figures last read while the cluster is out of reach, and says they are not current', () => {
    useClusterStore.setState({
      connectionStatus: 'offline',
      reach: { reachable: false, since: Date.parse('2026-01-01T10:00:00Z'), reason: 'connection refused' },
    });
    wrap();
    expect(screen.getAllByTestId('node-card')).toHaveLength(2);
    expect(screen.getByTestId('overview-status-chip').textContent).toContain('Offline');
    expect(screen.getByTestId('overview-not-current').textContent).toMatch(
      /^Not current — the cluster could not be reached since .+ \(connection refused\); retrying$/,
    );
  });

  it('draws the figures, without a mode toggle on a metrics-less cluster', () => {
    wrap();
    expect(screen.getByTestId('tile-nodes').textContent).toContain('2 Namespaces');
    expect(screen.getByTestId('tile-pods').textContent).toContain('220 Max');
    expect(screen.queryByRole('group', { name: 'Telemetry display mode' })).toBeNull();
    expect(screen.getAllByTestId('node-card')).toHaveLength(2);
    expect(screen.getAllByTestId('node-card')[0]!.textContent).toContain('2/110');
    expect(screen.getByText('108 free')).toBeTruthy();
  });

  it('opens the stateful sets of the namespace an unready entry names', () => {
    answer('statefulsets.list', list([]));
    wrap();
    fireEvent.click(screen.getByTitle("Click to inspect StatefulSets in namespace 'prod'"));
    expect(useClusterStore.getState().currentNamespace).toBe('prod');
  });

  it('charts only the samples the screen received', async () => {
    wrap();
    const spans = () => screen.getAllByTestId('node-chart-span').map((s) => s.textContent);
    expect(spans()).toEqual(['1 sample', '1 sample']);
    act(() => useClusterStore.setState({ clusterOverview: { ...overview } }));
    await waitFor(() => expect(spans()[0]).toMatch(/^2 samples over/));
  });

  it.each([
    [
      'another context with the same node names',
      () => ({ currentContext: 'prod-2', clusterOverview: { ...overview, hasMetrics: true } }),
    ],
    ['the other measure', null],
  ] as const)('starts a new chart for %s', async (_name, change) => {
    answer('clusters.overview', { ...overview, hasMetrics: true });
    useClusterStore.setState({ clusterOverview: { ...overview, hasMetrics: true } });
    wrap();
    const spans = () => screen.getAllByTestId('node-chart-span').map((s) => s.textContent);
    act(() => useClusterStore.setState({ clusterOverview: { ...overview, hasMetrics: true } }));
    await waitFor(() => expect(spans()[0]).toMatch(/^2 samples over/));
    if (change) act(() => useClusterStore.setState(change()));
    else fireEvent.click(screen.getByRole('button', { name: 'Allocation' }));
    await waitFor(() => expect(spans()).toEqual(['1 sample', '1 sample']));
  });

  it('shows the table with the raw pod capacity', () => {
    wrap();
    fireEvent.click(screen.getByLabelText('Table telemetry view'));
    const rows = screen.getAllByTestId('node-row');
    expect(rows[0]!.textContent).toContain('2 / 0');
  });

  it('says a failed first load failed instead of drawing an empty cluster, and retries', async () => {
    fail('clusters.overview', 'context deadline exceeded');
    useClusterStore.setState({ clusterOverview: null });
    wrap();
    await waitFor(() => expect(screen.getByRole('alert').textContent).toContain('context deadline exceeded'));
    expect(screen.getByRole('alert').textContent).toContain('Could not load the cluster overview');
    expect(screen.queryByTestId('tile-nodes')).toBeNull();
    expect(screen.queryByText(/No Kubernetes nodes detected/)).toBeNull();

    // A retry that fails again says so.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry Request' })));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Retry attempt failed'));
    expect(toast.success).not.toHaveBeenCalledWith('Retry command initiated');

    answer('clusters.overview', overview);
    fireEvent.click(screen.getByRole('button', { name: 'Retry Request' }));
    await waitFor(() => expect(screen.getAllByTestId('node-card')).toHaveLength(2));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(toast.success).toHaveBeenCalledWith('Retry command initiated');
  });

  it('keeps the last figures under a failed refresh and says they are old', () => {
    useClusterStore.setState({ overviewError: { message: 'connection refused' } });
    wrap();
    expect(screen.getByRole('alert').textContent).toContain('showing the last one');
    expect(screen.getAllByTestId('node-card')).toHaveLength(2);
  });

  it('names each part the identity may not read and shows no figure of it as a count', () => {
    const refused = (name: string, what: string) => ({
      name,
      code: 'K8S_FORBIDDEN',
      message: `${what} is forbidden: User "dev" cannot list resource "${what}"`,
    });
    useClusterStore.setState({
      clusterOverview: {
        ...overview,
        totalNodes: 0,
        readyNodes: 0,
        nodes: [],
        workloads: { deployments: { total: 1, ready: 1, degraded: 0 } },
        unread: [refused('nodes', 'nodes'), refused('events', 'events'), refused('daemonSets', 'daemonsets.apps')],
      },
    });
    wrap();
    const nodes = screen.getByTestId('overview-unread-nodes');
    expect(nodes.getAttribute('data-explanation')).toBe('forbidden');
    expect(nodes.textContent).toContain('Not allowed to read nodes: The cluster understood you, but said no.');
    expect(nodes.textContent).toContain('nodes is forbidden: User "dev"');
    expect(screen.getByTestId('nodes-unread').textContent).toContain('Not allowed to read nodes');
    for (const tile of ['tile-cpu', 'tile-memory', 'tile-nodes']) {
      expect(screen.getByTestId(tile).textContent).toContain('Not readable');
    }
    expect(screen.getByTestId('tile-pods').textContent).not.toContain('Not readable');
    expect(screen.queryByText(/No Kubernetes nodes detected/)).toBeNull();
    expect(screen.getByTestId('overview-health-strip').textContent).toContain('Warning events not visible');
    expect(screen.queryByText('0 Active Warnings')).toBeNull();
    expect(screen.getByTestId('workload-kind-unread').textContent).toContain('Not allowed to read daemon sets');
    expect(screen.getByTestId('workloads-card').textContent).toContain('Not all readable');
    expect(screen.queryByTestId('overview-stale')).toBeNull();
  });

  it('counts no pods in a namespace whose pods the identity may not list', () => {
    useClusterStore.setState({
      currentNamespace: 'prod',
      clusterOverview: {
        ...overview,
        totalPods: 0,
        runningPods: 0,
        unread: [{ name: 'pods', code: 'K8S_FORBIDDEN', message: 'pods is forbidden' }],
      },
    });
    wrap();
    const banner = screen.getByTestId('namespace-scope-banner');
    expect(banner.textContent).toContain('pods not readable');
    expect(banner.textContent).not.toContain('0 pods');
    expect(screen.getByTestId('tile-pods').textContent).toContain('Not readable');
  });

  it("of a namespace-scoped identity with all selected is its own namespace's, and says why", () => {
    useClusterStore.setState({
      currentNamespace: 'all',
      rbacMode: 'namespace-scoped',
      availableContexts: [{ name: 'dev', namespace: 'team' } as never],
      namespacesRefusal: 'namespaces is forbidden',
      clusterOverview: {
        ...overview,
        workloads: { deployments: { total: 2, ready: 2, degraded: 0 } },
        unread: [{ name: 'nodes', code: 'K8S_FORBIDDEN', message: 'nodes is forbidden' }],
      },
    });
    wrap();
    expect(screen.getByTestId('list-narrowed-scope').textContent).toBe(
      'Showing namespace "team" only: this identity may not list all namespaces (namespaces is forbidden).',
    );
    expect(screen.queryByTestId('namespace-scope-banner')).toBeNull();
    expect(screen.getByText('Telemetry (team)')).toBeTruthy();
    expect(screen.getByText('Workloads in namespace: team')).toBeTruthy();
    expect(screen.queryByText(/Monitored across/)).toBeNull();
  });

  it('shows every figure the engine names unread as not readable, never as a number', () => {
    const forbidden = { name: 'nodes', code: 'K8S_FORBIDDEN', message: 'nodes is forbidden' };
    useClusterStore.setState({
      currentNamespace: 'shop',
      clusterOverview: {
        ...overview,
        totalNodes: 0,
        readyNodes: 0,
        totalPods: 3,
        podCapacity: 0,
        podPercent: 0,
        totalCpuCores: 0,
        totalMemoryGiB: 0,
        nodes: [],
        unread: [forbidden],
        unreadFigures: [
          'totalNodes',
          'readyNodes',
          'totalCpuCores',
          'cpuPercent',
          'totalMemoryGiB',
          'memoryPercent',
          'podCapacity',
          'podPercent',
          'nodes',
        ],
      },
    });
    wrap();
    for (const tile of ['tile-cpu', 'tile-memory', 'tile-nodes']) {
      const text = screen.getByTestId(tile).textContent ?? '';
      expect(text).toContain('Not readable');
      expect(text).not.toMatch(/\b0 (Cores|GiB|Total)/);
    }
    const pods = screen.getByTestId('tile-pods').textContent ?? '';
    expect(pods).toContain('capacity not readable');
    expect(pods).not.toMatch(/\/ 0|0 Max|\(0%\)/);
    const nodes = screen.getByTestId('cluster-nodes-section').textContent ?? '';
    expect(nodes).toContain('Not readable');
    expect(nodes).not.toContain('0 of 0 Ready');
    expect(nodes).not.toContain('0 Nodes');
    expect(screen.getByTestId('namespace-scope-banner').textContent).not.toContain('nodes hosting');
  });

  it('lists the unhealthy pods it counts, and how many it does not name', () => {
    useClusterStore.setState({
      clusterOverview: {
        ...overview,
        unhealthyPods: 3,
        unhealthyPodList: [
          {
            name: 'checkout-worker',
            namespace: 'shop',
            status: 'CrashLoopBackOff',
            ready: '0/1',
            restarts: 7,
            nodeName: 'node-a',
          },
          { name: 'stuck', namespace: 'shop', status: 'ImagePullBackOff', ready: '0/1', restarts: 0 },
        ],
      },
    });
    wrap();
    const rows = screen.getAllByTestId('overview-unhealthy-pod');
    expect(rows.map((r) => r.dataset.pod)).toEqual(['shop/checkout-worker', 'shop/stuck']);
    expect(rows[0]!.textContent).toContain('CrashLoopBackOff');
    expect(rows[0]!.textContent).toContain('0/1 ready');
    expect(rows[0]!.textContent).toContain('7 restarts');
    const card = screen.getByTestId('overview-unhealthy-pods').textContent ?? '';
    expect(card).toContain('and 1 more');
    expect(screen.getByTestId('tile-pods').textContent).toContain('3 Unhealthy');
    expect(screen.getByTestId('overview-health-strip').textContent).toContain('3 unhealthy pods');
    expect(screen.getByTestId('overview-health-strip').textContent).not.toContain('report healthy');
  });

  it.each([
    ['no unhealthy pod', { unhealthyPods: 0 }],
    ['pods not readable', { unhealthyPods: 0, unreadFigures: ['totalPods', 'unhealthyPods'] }],
  ])('shows no unhealthy pods card with %s', (_, over) => {
    useClusterStore.setState({ clusterOverview: { ...overview, ...over } });
    wrap();
    expect(screen.queryByTestId('overview-unhealthy-pods')).toBeNull();
  });

  it.each<[string, Record<string, unknown>, string[], string[]]>([
    [
      "a node's own figures with the namespace's share beside them",
      {},
      ['(shop)1 / 6', '6 total on node', '(shop)0 / 9', '9 total on node'],
      ['node total not readable'],
    ],
    [
      'the pods of every namespace refused: the namespace figures, said so',
      { unread: [{ name: 'nodePods', code: 'K8S_FORBIDDEN', message: 'pods is forbidden' }] },
      ['node total not readable', 'Requests of shop only: Not allowed to read the pods of every namespace'],
      ['total on node'],
    ],
  ])('node cards in one namespace: %s', (_, over, present, absent) => {
    useClusterStore.setState({
      currentNamespace: 'shop',
      clusterOverview: {
        ...overview,
        readyNodes: 2,
        nodes: [
          { name: 'node-a', status: 'Ready', podCapacity: 110, activePods: 6, namespacePods: 1 },
          { name: 'node-b', status: 'Ready', podCapacity: 110, activePods: 9, namespacePods: 0 },
        ],
        ...over,
      },
    });
    wrap();
    const cards = screen.getAllByTestId('node-card').map((c) => (c.textContent ?? '').replace(/\s+/g, ' '));
    const all = cards.join(' | ');
    for (const text of present) expect(all).toContain(text);
    for (const text of absent) expect(all).not.toContain(text);
    // One of two nodes runs a pod of the namespace, as the engine counts it.
    expect(screen.getByTestId('tile-nodes').textContent).toContain('1/ 2 Active');
  });

  it('says an overview given again while the cluster cannot be read is old, and why', () => {
    useClusterStore.setState({
      clusterOverview: {
        ...overview,
        stale: true,
        cachedAt: '2026-01-02T10:05:09+01:00',
        staleReason: 'failed to list nodes: connection refused',
      },
    });
    wrap();
    const note = screen.getByTestId('overview-stale');
    expect(note.getAttribute('role')).toBe('status');
    expect(note.textContent).toMatch(/^Last read at .*05:09.* — failed to list nodes: connection refused/);
    expect(screen.getAllByTestId('node-card')).toHaveLength(2);
  });

  it('triages a warning event to the stored pod it names', async () => {
    const pods = KeyedRows.of([pod('default', 'web-7d9f')], (p) => `${p.namespace}/${p.name}`);
    useClusterStore.setState({
      pods: pods as ClusterState['pods'],
      clusterOverview: {
        ...overview,
        warningEvents: [{ reason: 'BackOff', message: 'container in pod web-7d9f failed' }],
      },
    });
    wrap();
    fireEvent.click(screen.getByTestId('warning-event-row'));
    await waitFor(() => expect(useClusterStore.getState().isInspectorOpen).toBe(true));
    expect(useClusterStore.getState().selectedResource).toMatchObject({ kind: 'Pod', name: 'web-7d9f' });
  });
});

describe('DiagnosticsDrawer', () => {
  it('closes on Escape, copies nothing without a diagnosis, and reports a failed re-run', async () => {
    useClusterStore.setState({ diagnosticResult: null });
    const onClose = vi.fn();
    render(
      <TooltipProvider>
        <DiagnosticsDrawer isOpen onClose={onClose} />
      </TooltipProvider>,
    );
    expect(screen.getByTestId('diagnostics-verdict').textContent).toContain('Diagnostic Verification Incomplete');
    fireEvent.click(screen.getByText('Copy JSON'));
    expect(toast.success).not.toHaveBeenCalled();
    fail('clusters.diagnose', 'down');
    fireEvent.click(screen.getByText('Re-run Diagnostics'));
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    expect(toast.success).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('takes the focus in, keeps Tab inside, and gives it back to its opener on close', async () => {
    useClusterStore.setState({ diagnosticResult: null });
    function Host() {
      const [open, setOpen] = useState(false);
      return (
        <TooltipProvider>
          <button type="button" onClick={() => setOpen(true)}>
            opener
          </button>
          <DiagnosticsDrawer isOpen={open} onClose={() => setOpen(false)} />
        </TooltipProvider>
      );
    }
    render(<Host />);
    const opener = screen.getByText('opener');
    act(() => opener.focus());
    fireEvent.click(opener);
    const drawer = await screen.findByTestId('diagnostics-drawer');
    const close = screen.getByLabelText('Close diagnostics drawer');
    await waitFor(() => expect(document.activeElement).toBe(drawer));
    fireEvent.keyDown(drawer, { key: 'Tab', shiftKey: true });
    const last = screen.getByText('Re-run Diagnostics').closest('button')!;
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    expect(drawer.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it('shows the verdict of a passing diagnosis', () => {
    const ok = diagnosis('dev');
    useClusterStore.setState({
      diagnosticResult: {
        ...ok,
        stages: { ...ok.stages, authentication: { name: 'authentication', passed: true, message: '', latencyMs: 2 } },
      },
    });
    render(
      <TooltipProvider>
        <DiagnosticsDrawer isOpen onClose={() => {}} />
      </TooltipProvider>,
    );
    expect(screen.getByTestId('diagnostics-verdict').textContent).toContain('Cluster API Connected & Authenticated');
  });
});
