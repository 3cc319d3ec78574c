import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, deferred, fail, resetFakeTransport, settle } from './testing/fake-transport';
import { switchNamespace } from './contexts-slice';
import { context, contexts, diagnosis, list, pod } from './testing/fixtures';

const store = () => useClusterStore.getState();

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState(initialClusterFields());
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

function engineWith(current: string, ...names: string[]) {
  answer('clusters.listContexts', contexts(current, ...names));
  answer('clusters.diagnose', (p) => diagnosis((p as { contextName: string }).contextName));
  answer('clusters.listNamespaces', { namespaces: ['default', 'shop', 'default'] });
  answer('clusters.overview', (p) => ({ context: (p as { contextName: string }).contextName, warningEvents: [] }));
  answer('pods.list', list([pod('shop', 'web-1')]));
  answer('networking.counts', { services: 1 });
  answer('clusters.switchContext', (p) => ({
    activeContext: (p as { contextName: string }).contextName,
    status: 'ready',
    context: null,
  }));
}

describe('loading the contexts', () => {
  it('marks the named context checking, the others offline, and loads the current one', async () => {
    engineWith('b', 'a', 'b');
    expect(await store().loadContexts()).toEqual({ ok: true });
    await settle();
    const state = store();
    expect(state.availableContexts.map((c) => [c.name, c.status])).toEqual([
      ['a', 'offline'],
      ['b', 'connected'],
    ]);
    expect(state).toMatchObject({
      currentContext: 'b',
      connectionStatus: 'connected',
      serverVersion: 'v1.34.4',
      latencyMs: 12,
    });
    expect(state.availableNamespaces).toEqual(['all', 'default', 'shop']);
    expect(state.pods.toArray().map((p) => p.name)).toEqual(['web-1']);
    expect(callsOf('pods.list')).toEqual([{ contextName: 'b', namespace: '' }]);
  });

  it.each<[string, boolean, string]>([
    ['an identity that reads every namespace', true, ''],
    ['a namespace-scoped identity', false, 'shop'],
  ])('reads the first pods and counts in the namespaces %s may list', async (_case, clusterAdmin, namespace) => {
    engineWith('b', 'b');
    answer('clusters.listContexts', { ...contexts('b'), contexts: [context('b', { namespace: 'shop' })] });
    answer('clusters.diagnose', (p) =>
      diagnosis((p as { contextName: string }).contextName, 'connected', clusterAdmin),
    );
    await store().loadContexts();
    await settle();
    expect(callsOf('pods.list')).toEqual([{ contextName: 'b', namespace }]);
    expect(callsOf('networking.counts')).toEqual([{ contextName: 'b', namespace }]);
  });

  it('without contexts shows no cluster, with the lists empty and not loading', async () => {
    answer('clusters.listContexts', { currentContext: '', configPath: '', contexts: null });
    await store().loadContexts();
    expect(store()).toMatchObject({
      connectionStatus: 'offline',
      serverVersion: 'No cluster connected',
      isPodsLoading: false,
      hasLoadedPodsOnce: true,
      isConfigMapsLoading: false,
      hasLoadedConfigMapsOnce: false,
    });
  });

  it('a failed load resolves with its outcome and keeps the contexts it had', async () => {
    useClusterStore.setState({ availableContexts: [{ name: 'kept' } as never] });
    fail('clusters.listContexts', 'Engine process is not running');
    expect(await store().loadContexts()).toEqual({ ok: false, message: 'Engine process is not running' });
    expect(store()).toMatchObject({ connectionStatus: 'offline', isLoading: false });
    expect(store().availableContexts).toHaveLength(1);
  });

  it('a reply of another shape is a failed load, not a broken state', async () => {
    answer('clusters.listContexts', { currentContext: 7, contexts: [] });
    const outcome = await store().loadContexts();
    expect(outcome.ok).toBe(false);
    expect(store().connectionStatus).toBe('offline');
  });
});

describe('diagnosis', () => {
  it.each([
    ['connected', true, 'connected', 'cluster-admin'],
    ['degraded', false, 'degraded', 'namespace-scoped'],
    ['failed', true, 'offline', 'cluster-admin'],
  ])('status %s with cluster admin %s gives %s and %s', async (status, admin, expected, mode) => {
    useClusterStore.setState({ currentContext: 'a', availableContexts: [{ name: 'a' } as never] });
    answer('clusters.diagnose', diagnosis('a', status, admin));
    await store().diagnoseContext();
    expect(store()).toMatchObject({ connectionStatus: expected, rbacMode: mode });
  });

  it.each([
    [{ clusterAdmin: true, listNamespaces: true }, 'cluster-admin'],
    // The view role: no admin, and lists read across every namespace.
    [{ clusterAdmin: false, listNamespaces: true }, 'cluster-admin'],
    [{ clusterAdmin: false, listNamespaces: false }, 'namespace-scoped'],
    // A review that failed.
    [{ clusterAdmin: false }, 'namespace-scoped'],
    [undefined, 'cluster-admin'],
  ])('RBAC details %j read lists as %s', async (details, mode) => {
    useClusterStore.setState({ currentContext: 'a', availableContexts: [{ name: 'a' } as never] });
    const d = diagnosis('a');
    answer('clusters.diagnose', { ...d, stages: { ...d.stages, rbac: { ...d.stages.rbac, details } } });
    await store().diagnoseContext();
    expect(store().rbacMode).toBe(mode);
  });

  it('an answer for a context that is no longer current only updates its entry', async () => {
    useClusterStore.setState({ currentContext: 'a', availableContexts: [{ name: 'a' }, { name: 'b' }] as never });
    const late = deferred();
    answer('clusters.diagnose', () => late.promise);
    const running = store().diagnoseContext('a');
    useClusterStore.setState({ currentContext: 'b', connectionStatus: 'checking' });
    late.resolve(diagnosis('a'));
    await running;
    expect(store().connectionStatus).toBe('checking');
    expect(store().availableContexts.find((c) => c.name === 'a')?.status).toBe('connected');
  });
});

describe('switching contexts', () => {
  it('a namespaced read asked for during a switch waits for the diagnosis, and reads what the identity may list', async () => {
    engineWith('a', 'a');
    answer('clusters.listContexts', {
      ...contexts('a'),
      contexts: [context('a'), context('b', { namespace: 'shop' })],
    });
    await store().loadContexts();
    await settle();
    const diagnosed = deferred();
    answer('clusters.diagnose', () => diagnosed.promise);
    const switched = deferred();
    answer('clusters.switchContext', () => switched.promise);
    const switching = store().switchContext('b');
    // The Pods screen reads again when the switch empties its rows: before the
    // engine has switched, and while the diagnosis is out.
    void store().loadPods();
    switched.resolve({ activeContext: 'b', status: 'ready', context: null });
    await settle();
    void store().loadPods();
    await settle();
    const ofB = () => callsOf('pods.list').filter((p) => (p as { contextName: string }).contextName === 'b');
    expect(ofB()).toEqual([]);
    diagnosed.resolve(diagnosis('b', 'connected', false));
    await switching;
    await settle();
    expect(ofB().length).toBeGreaterThan(0);
    expect(ofB().every((p) => (p as { namespace: string }).namespace === 'shop')).toBe(true);
  });

  it('A -> B -> A quickly applies only the last switch', async () => {
    engineWith('a', 'a', 'b');
    const switches = new Map<string, ReturnType<typeof deferred>[]>();
    answer('clusters.switchContext', (p) => {
      const name = (p as { contextName: string }).contextName;
      const d = deferred();
      switches.set(name, [...(switches.get(name) ?? []), d]);
      return d.promise;
    });
    const first = store().switchContext('a');
    const toB = store().switchContext('b');
    const back = store().switchContext('a');
    switches.get('b')![0]!.resolve({ activeContext: 'b', status: 'ready', context: null });
    switches.get('a')![0]!.resolve({ activeContext: 'a', status: 'ready', context: null });
    switches.get('a')![1]!.resolve({ activeContext: 'a', status: 'ready', context: null });
    expect(await toB).toMatchObject({ ok: false, superseded: true });
    expect(await first).toMatchObject({ ok: false, superseded: true });
    expect(await back).toEqual({ ok: true });
    expect(callsOf('clusters.diagnose')).toEqual([{ contextName: 'a' }]);
    expect(callsOf('pods.list')).toEqual([{ contextName: 'a', namespace: '' }]);
    expect(store().currentContext).toBe('a');
  });

  it('a status other than "ready" leaves the switch checking, loads nothing and says so', async () => {
    engineWith('a', 'a');
    answer('clusters.switchContext', { activeContext: 'a', status: 'pending', context: null });
    const outcome = await store().switchContext('a');
    expect(outcome.ok).toBe(false);
    expect(store().connectionStatus).toBe('checking');
    expect(callsOf('clusters.diagnose')).toEqual([]);
  });

  it('a refused switch resolves with the engine message and goes offline', async () => {
    fail('clusters.switchContext', "context 'x' does not exist in kubeconfig", 'K8S_NOT_FOUND');
    const outcome = await store().switchContext('x');
    expect(outcome).toEqual({ ok: false, message: "context 'x' does not exist in kubeconfig" });
    expect(store()).toMatchObject({ currentContext: 'x', connectionStatus: 'offline' });
  });

  it("shows none of the old context's pod total or overview while the new answers come", async () => {
    useClusterStore.setState({ currentContext: 'a', totalPodsCount: 12, clusterOverview: { warningEvents: [] } });
    const pending = deferred();
    answer('clusters.switchContext', () => pending.promise);
    void store().switchContext('b');
    expect(store()).toMatchObject({ totalPodsCount: 0, isPodsLoading: true, connectionStatus: 'checking' });
    expect(store().clusterOverview).toBeNull();
  });
});

describe('the namespace on a switch', () => {
  it("is the context's own, then holds until the next switch", async () => {
    engineWith('a');
    answer('clusters.listContexts', {
      ...contexts('a'),
      contexts: [context('a'), context('b', { namespace: 'shop' }), context('c')],
    });
    await store().loadContexts();
    await settle();
    const switching = store().switchContext('b');
    expect(store().currentNamespace).toBe('shop');
    // A choice at once, before the engine lists the namespaces.
    expect(store().availableNamespaces).toEqual(['all', 'default', 'shop']);
    await switching;
    expect(callsOf('clusters.overview').at(-1)).toEqual({ contextName: 'b', namespace: 'shop' });
    store().setCurrentNamespace('default');
    await store().switchContext('b');
    expect(store().currentNamespace).toBe('default');
    // A context that names none keeps the choice.
    await store().switchContext('c');
    expect(store().currentNamespace).toBe('default');
  });

  it('is offered at once among the choices', () => {
    const state = {
      currentContext: 'a',
      availableContexts: [{ name: 'b', namespace: 'team' }] as never,
    };
    expect(switchNamespace(state, 'b')).toEqual({
      currentNamespace: 'team',
      availableNamespaces: ['all', 'default', 'team'],
    });
    expect(switchNamespace(state, 'a')).toEqual({});
    expect(switchNamespace({ ...state, availableContexts: [] }, 'x')).toEqual({});
  });
});

describe('namespaces', () => {
  it('an answer for a context that is no longer current is dropped', async () => {
    useClusterStore.setState({ currentContext: 'a' });
    const late = deferred();
    answer('clusters.listNamespaces', () => late.promise);
    const running = store().loadNamespaces();
    useClusterStore.setState({ currentContext: 'b' });
    late.resolve({ namespaces: ['only-in-a'] });
    await running;
    expect(store().availableNamespaces).toEqual(['all', 'default']);
  });
});

describe('the overview', () => {
  it('an answer for a namespace the user has left is not shown', async () => {
    useClusterStore.setState({ currentContext: 'a', currentNamespace: 'shop' });
    const late = deferred();
    answer('clusters.overview', () => late.promise);
    const running = store().loadClusterOverview();
    useClusterStore.setState({ currentNamespace: 'billing' });
    late.resolve({ warningEvents: [], for: 'shop' });
    expect(await running).toMatchObject({ for: 'shop' });
    expect(store().clusterOverview).toBeNull();
  });

  it('concurrent loads of one context and namespace share one request', async () => {
    useClusterStore.setState({ currentContext: 'a' });
    answer('clusters.overview', { warningEvents: [] });
    await Promise.all([store().loadClusterOverview(), store().loadClusterOverview('a', 'all')]);
    expect(callsOf('clusters.overview')).toEqual([{ contextName: 'a', namespace: '' }]);
  });

  it('a failed reload keeps the overview shown', async () => {
    useClusterStore.setState({ currentContext: 'a', clusterOverview: { warningEvents: [], kept: true } });
    fail('clusters.overview', 'timeout');
    expect(await store().loadClusterOverview()).toBeNull();
    expect(store().clusterOverview).toMatchObject({ kept: true });
    expect(store().overviewError?.message).toContain('timeout');
  });

  it('of a namespace-scoped identity with all selected is of its own namespace, once the diagnosis says so', async () => {
    engineWith('a', 'a');
    answer('clusters.listContexts', { ...contexts('a'), contexts: [context('a', { namespace: 'team' })] });
    answer('clusters.diagnose', () => diagnosis('a', 'connected', false));
    await store().loadContexts();
    useClusterStore.setState({ currentNamespace: 'all' });
    await store().loadClusterOverview('a', 'all');
    await store().loadNetworkObservability('a');
    await settle();
    expect(callsOf('clusters.overview')).toEqual([{ contextName: 'a', namespace: 'team' }]);
    expect(callsOf('networking.observability')).toEqual([{ contextName: 'a', namespace: 'team' }]);
  });

  it('is loading from the start of a first load that waits for the diagnosis', async () => {
    engineWith('a', 'a');
    const diagnosed = deferred();
    answer('clusters.diagnose', () => diagnosed.promise);
    const loading = store().loadContexts();
    await settle();
    expect(store().clusterOverview).toBeNull();
    expect(store().isOverviewLoading).toBe(true);
    diagnosed.resolve(diagnosis('a'));
    await loading;
    await settle();
    expect(store().isOverviewLoading).toBe(false);
    expect(store().clusterOverview).not.toBeNull();
  });

  it('read for all narrowed to a namespace is shown when that namespace is chosen while it is out', async () => {
    engineWith('a', 'a');
    answer('clusters.listContexts', { ...contexts('a'), contexts: [context('a', { namespace: 'team' })] });
    answer('clusters.diagnose', () => diagnosis('a', 'connected', false));
    await store().loadContexts();
    await settle();
    useClusterStore.setState({ currentNamespace: 'all', clusterOverview: null });
    const late = deferred();
    answer('clusters.overview', () => late.promise);
    const running = store().loadClusterOverview('a', 'all');
    store().setCurrentNamespace('team');
    late.resolve({ warningEvents: [], of: 'team' });
    await running;
    await settle();
    expect(store().clusterOverview).toMatchObject({ of: 'team' });
    expect(store().isOverviewLoading).toBe(false);
  });

  it('of an identity that lists every namespace is of the selection, the observability of the cluster', async () => {
    engineWith('a', 'a');
    await store().loadContexts();
    await settle();
    useClusterStore.setState({ currentNamespace: 'shop' });
    await store().loadClusterOverview('a', 'shop');
    await store().loadNetworkObservability('a');
    expect(callsOf('clusters.overview').map((p) => (p as { namespace: string }).namespace)).toContain('shop');
    expect(callsOf('networking.observability')).toEqual([{ contextName: 'a' }]);
  });

  it('a failure is recorded until a load succeeds, and only for the scope shown', async () => {
    useClusterStore.setState({ currentContext: 'a', currentNamespace: 'shop' });
    fail('clusters.overview', 'deadline exceeded');
    await store().loadClusterOverview();
    expect(store().overviewError?.message).toContain('deadline exceeded');
    answer('clusters.overview', { warningEvents: [] });
    await store().loadClusterOverview();
    expect(store().overviewError).toBeNull();

    const late = deferred();
    answer('clusters.overview', () => late.promise);
    const running = store().loadClusterOverview();
    useClusterStore.setState({ currentNamespace: 'billing' });
    late.reject(new Error('refused'));
    await running;
    expect(store().overviewError).toBeNull();
  });
});
