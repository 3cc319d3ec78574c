import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import type { FleetCluster, FleetOverview } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, deferred, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { initialFleetFields, useFleetStore } from '@/stores/fleet-store';
import { useTabStore } from '@/stores/tab-store';
import { FleetView } from './components/fleet-view';
import {
  failingWorkloads,
  issuesLine,
  refreshedToast,
  sameClusterLine,
  sortClusters,
  totalsTiles,
  updatedAgo,
  usageBar,
} from './lib/fleet-rules';

const cluster = (contextName: string, over: Partial<FleetCluster> = {}): FleetCluster => ({
  contextName,
  cluster: `${contextName}-cluster`,
  server: `https://${contextName}.example:6443`,
  provider: 'kind',
  authType: 'cert',
  status: 'healthy',
  totalNodes: 3,
  readyNodes: 3,
  totalPods: 10,
  runningPods: 10,
  pendingPods: 0,
  failedPods: 0,
  degradedWorkloads: 0,
  warningCount: 0,
  totalCpuCores: 8,
  cpuPercent: 40,
  totalMemoryGiB: 16,
  memoryPercent: 30,
  hasMetrics: false,
  fetchedAt: new Date().toISOString(),
  ...over,
});

const snapshot = (...clusters: FleetCluster[]): FleetOverview => ({
  clusters,
  totals: {
    total: clusters.length,
    healthy: clusters.filter((c) => c.status === 'healthy').length,
    degraded: clusters.filter((c) => c.status === 'degraded').length,
    offline: clusters.filter((c) => c.status === 'offline').length,
    totalNodes: 6,
    readyNodes: 6,
    totalPods: 20,
    runningPods: 20,
    failedPods: 0,
    degradedWorkloads: 0,
    warningCount: 0,
  },
});

const entry = (name: string) => ({
  name,
  cluster: name,
  server: '',
  provider: 'kind',
  authType: 'cert',
  namespace: '',
  status: 'connected' as const,
  latencyMs: 0,
});

const view = () =>
  render(
    <TooltipProvider>
      <FleetView />
    </TooltipProvider>,
  );

beforeEach(() => {
  resetFakeTransport();
  vi.clearAllMocks();
  vi.useFakeTimers({ toFake: ['Date'] });
  useFleetStore.setState(initialFleetFields());
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    availableContexts: [entry('a'), entry('b')],
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const cards = () => screen.queryAllByTestId('fleet-cluster-card').map((c) => c.getAttribute('data-context-name'));

describe('the fleet cache', () => {
  it('serves a second opening within 30 s from the snapshot; Refresh asks again and says how many', async () => {
    answer('clusters.fleetOverview', snapshot(cluster('a'), cluster('b')));
    view();
    await act(settle);
    expect(cards()).toEqual(['a', 'b']);
    cleanup();

    vi.advanceTimersByTime(29_000);
    view();
    await act(settle);
    expect(cards()).toEqual(['a', 'b']);
    expect(callsOf('clusters.fleetOverview')).toHaveLength(1);

    fireEvent.click(screen.getByTestId('fleet-refresh'));
    await act(settle);
    expect(callsOf('clusters.fleetOverview')).toHaveLength(2);
    expect(toast.success).toHaveBeenCalledWith('Refreshed 2 clusters');
  });

  it('asks again after 30 s, and at once when the list of contexts changes', async () => {
    answer('clusters.fleetOverview', snapshot(cluster('a'), cluster('b')));
    view();
    await act(settle);
    act(() => useClusterStore.setState({ availableContexts: [entry('a'), entry('b'), entry('c')] }));
    await act(settle);
    expect(callsOf('clusters.fleetOverview')).toHaveLength(2);
    cleanup();

    vi.advanceTimersByTime(30_000);
    view();
    await act(settle);
    expect(callsOf('clusters.fleetOverview')).toHaveLength(3);
  });

  it('joins a running request instead of sending a second one, also when forced', async () => {
    const pending = deferred<FleetOverview>();
    answer('clusters.fleetOverview', () => pending.promise);
    const first = useFleetStore.getState().loadFleetOverview();
    const forced = useFleetStore.getState().loadFleetOverview(true);
    pending.resolve(snapshot(cluster('a')));
    expect(await forced).toBe(await first);
    expect(callsOf('clusters.fleetOverview')).toHaveLength(1);
  });

  it('keeps the last snapshot on a failed refresh and shows the error strip', async () => {
    answer('clusters.fleetOverview', snapshot(cluster('a'), cluster('b')));
    view();
    await act(settle);
    fail('clusters.fleetOverview', 'engine went away');
    fireEvent.click(screen.getByTestId('fleet-refresh'));
    await act(settle);
    expect(cards()).toEqual(['a', 'b']);
    expect(screen.getByRole('alert').textContent).toContain(
      'Some cluster data could not be refreshed: engine went away',
    );
    expect(toast.error).toHaveBeenCalledWith('Unable to refresh cluster overviews');
  });
});

describe('the cards', () => {
  it('shows an unreachable cluster with its reason and keeps its switch button', async () => {
    answer(
      'clusters.fleetOverview',
      snapshot(cluster('a'), cluster('b', { status: 'offline', error: 'dial tcp 127.0.0.1:1: connection refused' })),
    );
    view();
    await act(settle);
    const card = screen.getAllByTestId('fleet-cluster-card')[1]!;
    expect(card.getAttribute('data-status')).toBe('offline');
    expect(within(card).getByText('Cluster is unreachable')).toBeTruthy();
    expect(within(card).getByText('dial tcp 127.0.0.1:1: connection refused')).toBeTruthy();
    expect(within(card).getByTestId('fleet-open-cluster').textContent).toContain('Switch & Open');
  });

  it('shows the parts a namespace-scoped identity may not read as not readable, never as zeros', async () => {
    const scoped = cluster('b', {
      status: 'degraded',
      totalNodes: 0,
      readyNodes: 0,
      totalCpuCores: 0,
      unread: ['nodes', 'events'],
    });
    answer('clusters.fleetOverview', snapshot(cluster('a'), scoped));
    view();
    await act(settle);
    const card = screen.getAllByTestId('fleet-cluster-card')[1]!;
    expect(card.getAttribute('data-context-name')).toBe('b');
    expect(within(card).queryByText('Cluster is unreachable')).toBeNull();
    expect(within(card).getAllByText('not readable')).toHaveLength(2);
    expect(within(card).getByText('10/10')).toBeTruthy();
    expect(within(card).queryByText('0/0')).toBeNull();
    expect(within(card).queryByText('CPU')).toBeNull();
    expect(within(card).getByText('Pods healthy')).toBeTruthy();
    expect(within(card).getByTestId('fleet-unread').textContent).toBe('Not readable: nodes, events');
  });

  it('names the other contexts of one cluster, the one its figures are counted from, and the per-cluster totals', async () => {
    const shared = snapshot(
      cluster('a', { sameClusterAs: ['b'], countedInTotals: true }),
      cluster('b', { sameClusterAs: ['a'], countedInTotals: false, totalPods: 0, unread: ['pods'] }),
    );
    shared.totals = { ...shared.totals, totalPods: 10, runningPods: 9, clusters: 1, unhealthyPods: 1 };
    answer('clusters.fleetOverview', shared);
    view();
    await act(settle);
    const [a, b] = screen.getAllByTestId('fleet-cluster-card');
    expect(within(a!).getByTestId('fleet-same-cluster').textContent).toBe(
      'Same cluster as b · counted once in the totals, from this context',
    );
    expect(within(b!).getByTestId('fleet-same-cluster').textContent).toBe(
      'Same cluster as a · counted once in the totals, from a',
    );
    expect(screen.getByText('9/10')).toBeTruthy();
    expect(screen.getByText('0 failed · 1 unhealthy')).toBeTruthy();
    expect(screen.getByText('1 cluster · 0 offline · 0 attention')).toBeTruthy();
  });

  it('says how each card was known to be its cluster, and a total read from no cluster is not readable', async () => {
    const fleet = snapshot(
      cluster('direct', { sameClusterAs: ['relayed'], countedInTotals: true, clusterMatch: 'namespaceUid' }),
      cluster('relayed', { sameClusterAs: ['direct'], countedInTotals: false, clusterMatch: 'namespaceUid' }),
      cluster('gone', { status: 'offline', clusterMatch: 'server' }),
    );
    fleet.totals = {
      ...fleet.totals,
      clusters: 2,
      totalPods: 0,
      runningPods: 0,
      readFrom: { nodes: 1, pods: 0, workloads: 1, events: 1 },
    };
    answer('clusters.fleetOverview', fleet);
    view();
    await act(settle);
    const byName = (name: string) =>
      screen.getAllByTestId('fleet-cluster-card').find((c) => c.dataset.contextName === name)!;
    expect(within(byName('relayed')).getByTestId('fleet-same-cluster').textContent).toBe(
      'Same cluster as direct · matched by kube-system namespace UID · counted once in the totals, from direct',
    );
    expect(within(byName('gone')).getByTestId('fleet-same-cluster').textContent).toBe(
      'Identified by server URL and CA',
    );
    expect(screen.queryByText('0/0')).toBeNull();
    expect(screen.getByText('6/6')).toBeTruthy();
    expect(screen.getByText('100% ready')).toBeTruthy();
    // Nodes, workloads and warnings hold one of the two clusters; pods none.
    expect(screen.getAllByTestId('fleet-total-coverage').map((c) => c.textContent)).toEqual(
      Array(3).fill('read from 1 of 2 clusters'),
    );
    const pods = screen.getByText('Pods running').parentElement!;
    expect(within(pods).getByText('—')).toBeTruthy();
    expect(within(pods).getByText('not readable')).toBeTruthy();
  });

  it('opens the overview only when the engine made the cluster ready', async () => {
    answer('clusters.fleetOverview', snapshot(cluster('a'), cluster('b')));
    answer('clusters.switchContext', { activeContext: 'b', status: 'offline', context: null });
    act(() => useTabStore.getState().setActiveTab('pods'));
    view();
    await act(settle);
    const switchB = screen.getAllByTestId('fleet-open-cluster').find((b) => b.dataset.contextName === 'b')!;
    fireEvent.click(switchB);
    await act(settle);
    expect(toast.error).toHaveBeenCalledWith('Could not switch to b');
    expect(toast.success).not.toHaveBeenCalledWith('Switched to b');
    expect(useTabStore.getState().activeTabId).toBe('pods');
  });

  it('filters by health and search, and clears both', async () => {
    answer(
      'clusters.fleetOverview',
      snapshot(cluster('a'), cluster('b', { status: 'degraded', server: 'https://eu.x' })),
    );
    view();
    await act(settle);
    fireEvent.click(screen.getByTestId('fleet-filter-attention'));
    expect(cards()).toEqual(['b']);
    fireEvent.change(screen.getByTestId('fleet-search'), { target: { value: '  NOPE ' } });
    expect(screen.getByText('No clusters match this filter')).toBeTruthy();
    fireEvent.click(screen.getByText('Clear Filters'));
    expect(cards()).toEqual(['a', 'b']);
  });

  it('shows no older snapshot once every context is gone', async () => {
    answer('clusters.fleetOverview', snapshot(cluster('a')));
    view();
    await act(settle);
    act(() => useClusterStore.setState({ availableContexts: [] }));
    expect(cards()).toEqual([]);
    expect(screen.getByText('No clusters configured')).toBeTruthy();
  });
});

describe('card rules', () => {
  it('puts the current context first, then degraded before offline before healthy', () => {
    const rows = [
      cluster('z', { status: 'healthy' }),
      cluster('y', { status: 'offline' }),
      cluster('x', { status: 'degraded' }),
      cluster('c'),
    ];
    expect(sortClusters(rows, 'c').map((r) => r.contextName)).toEqual(['c', 'x', 'y', 'z']);
  });

  it.each([
    [85, 'rose'],
    [84, 'amber'],
    [70, 'amber'],
    [69, 'emerald'],
    [140, 'rose'],
  ])('a CPU bar at %i %% is %s', (percent, tone) => {
    expect(usageBar(cluster('a', { cpuPercent: percent }), 'cpu').tone).toBe(tone);
  });

  it('reads live usage with metrics and allocation without', () => {
    const row = cluster('a', { hasMetrics: true, cpuPercent: 90 });
    expect(usageBar(row, 'cpu')).toEqual({ percent: 0, tone: 'emerald', basis: 'live usage' });
    expect(usageBar({ ...row, hasMetrics: false }, 'cpu')).toMatchObject({ percent: 90, basis: 'allocated' });
  });

  it.each([
    [
      { deployments: 3, replicaSets: 0, statefulSets: 0, daemonSets: 0, jobs: 1, cronJobs: 0 },
      4,
      ['3 Deployments', '1 Job'],
    ],
    [undefined, 1, ['1 workload']],
    [undefined, 0, []],
  ])('failing workloads of %j', (byKind, total, expected) => {
    expect(failingWorkloads(cluster('a', { degradedWorkloadsByKind: byKind, degradedWorkloads: total }))).toEqual(
      expected,
    );
  });
});

describe('totals tiles', () => {
  const totals = snapshot(cluster('a'), cluster('b')).totals;
  it.each<[string, number | undefined, string, string, string | undefined]>([
    ['every cluster read', 2, '20/20', '0 failed', undefined],
    ['an engine that does not say', undefined, '20/20', '0 failed', undefined],
    ['one of two read', 1, '20/20', '0 failed', 'read from 1 of 2 clusters'],
    ['none read', 0, '—', 'not readable', undefined],
  ])('pods: %s', (_, pods, value, detail, coverage) => {
    const readFrom = pods === undefined ? undefined : { nodes: 2, pods, workloads: 2, events: 2 };
    const pod = totalsTiles({ ...totals, clusters: 2, readFrom }).find((t) => t.label === 'Pods running')!;
    expect([pod.value, pod.detail, pod.coverage]).toEqual([value, detail, coverage]);
  });

  it('a total that holds no cluster never warns', () => {
    const tiles = totalsTiles({
      ...totals,
      clusters: 1,
      warningCount: 4,
      readFrom: { nodes: 1, pods: 1, workloads: 1, events: 0 },
    });
    expect(tiles.find((t) => t.label === 'Warnings')).toEqual({
      label: 'Warnings',
      value: '—',
      detail: 'not readable',
      warn: false,
    });
  });
});

describe('the cluster line', () => {
  it.each<[string, Partial<FleetCluster>, string]>([
    ['alone, no way to know', {}, ''],
    ['alone, by its UID', { clusterMatch: 'namespaceUid' }, 'Identified by kube-system namespace UID'],
    [
      'with another, by address',
      { clusterMatch: 'server', sameClusterAs: ['b'] },
      'Same cluster as b · matched by server URL and CA · counted once in the totals, from this context',
    ],
  ])('%s', (_, over, text) => {
    expect(sameClusterLine(cluster('a', over), [])).toBe(text);
  });
});

describe('the issues line', () => {
  it.each<[string, Partial<FleetCluster>, string]>([
    ['a crash-looping pod of a running cluster', { unhealthyPods: 1, failedPods: 0 }, '1 unhealthy pod'],
    ['failed pods among the unhealthy ones', { unhealthyPods: 3, failedPods: 2 }, '3 unhealthy pods'],
    ['no unhealthy pod', { unhealthyPods: 0 }, 'Nodes and pods healthy'],
    ['an engine that does not count unhealthy pods', { failedPods: 2 }, '2 failed pods'],
    [
      'a node not ready and an unhealthy pod',
      { readyNodes: 2, unhealthyPods: 1 },
      '1 node not ready · 1 unhealthy pod',
    ],
    ['pods not readable', { unhealthyPods: 0, unread: ['pods'] }, 'Nodes healthy'],
  ])('%s', (_, over, text) => {
    expect(issuesLine(cluster('a', over))).toBe(text);
  });
});

describe('texts', () => {
  const now = Date.parse('2026-01-02T00:00:00Z');
  it.each([
    ['not a time', 'just now'],
    ['2026-01-02T00:00:05Z', 'just now'],
    ['2026-01-01T23:59:50Z', '10s ago'],
    ['2026-01-01T23:58:30Z', '1m ago'],
    ['2026-01-01T21:00:00Z', '3h ago'],
    ['2025-12-30T00:00:00Z', '3d ago'],
  ])('fetched at %s reads "%s"', (fetchedAt, text) => {
    expect(updatedAgo(fetchedAt, now)).toBe(text);
  });

  it.each([
    [1, 'Refreshed 1 cluster'],
    [2, 'Refreshed 2 clusters'],
  ])('a refresh of %i says "%s"', (n, text) => {
    expect(refreshedToast(n)).toBe(text);
  });
});
