import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));
import { toast } from 'sonner';

import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import {
  fakeIpc,
  answer,
  callsOf,
  emit,
  reconnect,
  resetFakeTransport,
  settle,
  streamState,
  subscribers,
} from './testing/fake-transport';
import { context, contexts, list, pod } from './testing/fixtures';
import { namespacedKey } from './keyed-rows';
import { OVERVIEW_DEBOUNCE_MS, POD_BATCH_MS } from './live-slice';

const store = () => useClusterStore.getState();
let cleanup: (() => void) | undefined;

beforeEach(async () => {
  resetFakeTransport();
  vi.mocked(toast.info).mockClear();
  vi.useFakeTimers();
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    availableContexts: [{ ...context('a'), status: 'connected', latencyMs: 0 }],
    connectionStatus: 'connected',
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  cleanup = await store().initEventListener();
});

afterEach(() => {
  cleanup?.();
  vi.useRealTimers();
});

const change = (type: string, namespace: string, name: string, ctx = 'a') => ({
  type,
  context: ctx,
  pod: pod(namespace, name),
});

describe('pod notifications', () => {
  it('ten changes within 100 ms make one update, applied by key in arrival order', () => {
    useClusterStore.setState({
      pods: KeyedRows.of([pod('n', 'a'), pod('n', 'b')], namespacedKey),
      totalPodsCount: 2,
    });
    const updates = vi.fn();
    const stop = useClusterStore.subscribe(updates);
    emit('pods:changed', change('MODIFIED', 'n', 'a'));
    for (let i = 0; i < 8; i++) emit('pods:changed', change('ADDED', 'n', `new-${i % 3}`));
    emit('pods:changed', change('DELETED', 'n', 'b'));
    vi.advanceTimersByTime(POD_BATCH_MS - 1);
    expect(updates).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(updates).toHaveBeenCalledTimes(1);
    stop();
    expect(Array.from(store().pods.keys())).toEqual(['n/a', 'n/new-0', 'n/new-1', 'n/new-2']);
    expect(store().totalPodsCount).toBe(4);
  });

  it('a deletion of a pod not in the list changes neither rows nor total', () => {
    useClusterStore.setState({ pods: KeyedRows.of([pod('n', 'a')], namespacedKey), totalPodsCount: 1 });
    const before = store().pods;
    emit('pods:changed', change('DELETED', 'n', 'ghost'));
    vi.advanceTimersByTime(POD_BATCH_MS);
    expect(store().pods).toBe(before);
    expect(store().totalPodsCount).toBe(1);
  });

  it.each([
    ['another context', 'cluster-admin', 'all', change('ADDED', 'n', 'x', 'b'), 0],
    ['another namespace when namespace-scoped', 'namespace-scoped', 'shop', change('ADDED', 'other', 'x'), 0],
    ['another namespace when "all" is selected', 'namespace-scoped', 'all', change('ADDED', 'other', 'x'), 1],
    ['another namespace as cluster admin', 'cluster-admin', 'shop', change('ADDED', 'other', 'x'), 1],
  ] as const)('from %s', (_, rbacMode, currentNamespace, event, kept) => {
    useClusterStore.setState({ rbacMode, currentNamespace });
    emit('pods:changed', event);
    vi.advanceTimersByTime(POD_BATCH_MS);
    expect(store().pods.size).toBe(kept);
  });

  it('events queued before a switch are dropped at flush time', () => {
    emit('pods:changed', change('ADDED', 'n', 'x'));
    useClusterStore.setState({ currentContext: 'b' });
    vi.advanceTimersByTime(POD_BATCH_MS);
    expect(store().pods.size).toBe(0);
  });

  it('with 150,000 pods a change writes one entry and leaves the other rows as they were', () => {
    const rows = Array.from({ length: 150_000 }, (_, i) => pod(`ns-${i % 50}`, `pod-${i}`));
    useClusterStore.setState({ pods: KeyedRows.of(rows, namespacedKey), totalPodsCount: rows.length });
    const untouched = store().pods.get('ns-1/pod-1');
    const sets = vi.spyOn(Map.prototype, 'set');
    const reads = vi.spyOn(Map.prototype, 'values');
    emit('pods:changed', change('MODIFIED', 'ns-7', 'pod-7'));
    vi.advanceTimersByTime(POD_BATCH_MS);
    expect(sets).toHaveBeenCalledTimes(1);
    expect(reads).not.toHaveBeenCalled();
    sets.mockRestore();
    reads.mockRestore();
    expect(store().pods.get('ns-1/pod-1')).toBe(untouched);
    expect(store().pods.get('ns-7/pod-7')?.status).toBe('Running');
    expect(store().pods.size).toBe(150_000);
  });
});

describe('overview notifications', () => {
  it('a burst reloads the overview once, 350 ms after the last', async () => {
    answer('clusters.overview', { warningEvents: [] });
    for (let i = 0; i < 5; i++) {
      emit('clusters:overviewChanged', { context: 'a' });
      vi.advanceTimersByTime(OVERVIEW_DEBOUNCE_MS - 50);
    }
    emit('clusters:overviewChanged', { context: 'other' });
    expect(callsOf('clusters.overview')).toHaveLength(0);
    vi.advanceTimersByTime(50);
    expect(callsOf('clusters.overview')).toEqual([{ contextName: 'a', namespace: '' }]);
  });

  it('a warning event goes on top, replacing one with the same message and namespace, at most 15', () => {
    const old = Array.from({ length: 15 }, (_, i) => ({ message: `m${i}`, involvedObjectNamespace: 'n' }));
    useClusterStore.setState({ clusterOverview: { warningEvents: old } });
    emit('events:warning', { context: 'a', message: 'm3', involvedObjectNamespace: 'n', reason: 'again' });
    const shown = store().clusterOverview?.warningEvents ?? [];
    expect(shown).toHaveLength(15);
    expect(shown[0]).toMatchObject({ message: 'm3', reason: 'again' });
    expect(shown.filter((e) => e.message === 'm3')).toHaveLength(1);
  });
});

describe('contexts changed', () => {
  it("switches to the payload's current context when the current one is gone", async () => {
    answer('clusters.switchContext', { activeContext: 'c', status: 'pending', context: null });
    emit('clusters:contextsChanged', contexts('c', 'b', 'c'));
    await settle();
    expect(store().currentContext).toBe('c');
    expect(callsOf('clusters.switchContext')).toEqual([{ contextName: 'c' }]);
    expect(toast.info).toHaveBeenCalledWith("Context 'a' is no longer configured; showing 'c'");
  });

  it('keeps the current context and its status when it is still listed', () => {
    emit('clusters:contextsChanged', contexts('b', 'a', 'b'));
    expect(store().currentContext).toBe('a');
    expect(toast.info).not.toHaveBeenCalled();
    expect(store().availableContexts.map((c) => [c.name, c.status])).toEqual([
      ['a', 'connected'],
      ['b', 'offline'],
    ]);
  });
});

describe('after a gap in the notifications', () => {
  function engineAnswers() {
    answer('clusters.listContexts', contexts('a', 'a'));
    answer('clusters.diagnose', null);
    answer('clusters.listNamespaces', { namespaces: null });
    answer('clusters.overview', null);
    answer('pods.list', list([pod('n', 'fresh')]));
    answer('networking.counts', null);
    answer('services.list', list([]));
  }

  it.each([
    ['an engine restart', () => emit('engine:restarted', { status: 'ready' }), 1],
    ['an event-stream reconnect', () => reconnect(), 0],
  ])('%s resubscribes and refetches the contexts, pods and lists shown', async (_, gap, resets) => {
    engineAnswers();
    useClusterStore.setState({ hasLoadedServicesOnce: true });
    gap();
    await settle();
    expect(fakeIpc.resetStreamCredentials).toHaveBeenCalledTimes(resets);
    expect(callsOf('clusters.listContexts')).toHaveLength(1);
    expect(callsOf('services.list')).toHaveLength(1);
    expect(callsOf('deployments.list')).toHaveLength(0);
    expect(subscribers('pods:changed')).toBe(1);
    await settle();
    expect(
      store()
        .pods.toArray()
        .map((p) => p.name),
    ).toEqual(['fresh']);
  });

  it('the store holds a loss of the event stream until it is back, and lets go of it at cleanup', () => {
    const loss = { since: 5, reason: 'the engine refused the event stream to this page' };
    streamState(loss);
    expect(store().streamLoss).toEqual(loss);
    streamState(null);
    expect(store().streamLoss).toBeNull();
    cleanup!();
    cleanup = undefined;
    streamState(loss);
    expect(store().streamLoss).toBeNull();
  });

  it('the cleanup drops a pending batch and every subscription', () => {
    emit('pods:changed', change('ADDED', 'n', 'x'));
    cleanup!();
    cleanup = undefined;
    vi.advanceTimersByTime(POD_BATCH_MS);
    expect(store().pods.size).toBe(0);
    expect(subscribers('pods:changed')).toBe(0);
    expect(subscribers('engine:restarted')).toBe(0);
  });
});
