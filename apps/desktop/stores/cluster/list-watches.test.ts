import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);

import type { SummaryRow } from '@/lib/engine-api';
import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { useFleetStore } from '@/stores/fleet-store';
import { answer, callsOf, emit, reconnect, resetFakeTransport, settle } from './testing/fake-transport';
import { context } from './testing/fixtures';
import { kindedKey, namespacedKey } from './keyed-rows';
import { keyOfKind, type ListKind } from './list-kinds';
import { changedRows, holdListWatches } from './list-watches';
import { holdNamespaceWatch, namespacesAfter } from './namespace-watch';

const store = () => useClusterStore.getState();
let stopListening: (() => void) | undefined;
let releases: Array<() => void> = [];

const row = (namespace: string, name: string, extra: Record<string, unknown> = {}): SummaryRow =>
  ({ name, namespace, status: 'Running', ...extra }) as SummaryRow;
const rbac = (kind: string, name: string, namespace?: string) =>
  ({ kind, name, ...(namespace ? { namespace } : {}) }) as unknown as SummaryRow;

beforeEach(async () => {
  resetFakeTransport();
  answer('watch.subscribe', (p: unknown) => {
    const { kind, namespace } = p as { kind: string; namespace: string };
    return { watchId: `w-${kind}-${namespace}`, state: { state: 'starting', since: '', reason: '' } };
  });
  answer('watch.unsubscribe', { success: true });
  answer('clusters.overview', { nodes: [] });
  answer('clusters.listNamespaces', { namespaces: ['shop'] });
  answer('networking.counts', {});
  answer('pods.list', { items: [] });
  answer('clusters.diagnose', { clusterId: 'a', status: 'connected', latencyMs: 4, stages: {} });
  answer('clusters.listContexts', { contexts: [context('a')], currentContext: 'a', configPath: '' });
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    availableContexts: [
      { ...context('a'), status: 'connected', latencyMs: 3 },
      { ...context('b'), status: 'offline', latencyMs: 0 },
    ],
    connectionStatus: 'connected',
    diagnosticResult: { clusterId: 'a', status: 'connected', latencyMs: 3, stages: {} },
    latencyMs: 3,
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  stopListening = await store().initEventListener();
});

afterEach(() => {
  releases.forEach((release) => release());
  releases = [];
  stopListening?.();
});

const hold = async (list: ListKind, param = '', ctx = 'a') => {
  releases.push(holdListWatches(useClusterStore.setState, useClusterStore.getState, ctx, list, param));
  await settle();
};

const changed = (kind: string, changes: unknown[], over: Record<string, unknown> = {}) => ({
  watchId: `w-${kind}-`,
  context: 'a',
  kind,
  namespace: 'all',
  reset: false,
  changes,
  ...over,
});

describe('the rows after a watch notification', () => {
  const shown = () => KeyedRows.of([row('n', 'a'), row('n', 'b')], namespacedKey);
  it.each<[string, { reset: boolean; changes: unknown[] }, string[], number]>([
    [
      'an added row goes last',
      { reset: false, changes: [{ type: 'ADDED', key: 'n/c', row: row('n', 'c') }] },
      ['n/a', 'n/b', 'n/c'],
      1,
    ],
    [
      'a modified row keeps its place',
      { reset: false, changes: [{ type: 'MODIFIED', key: 'n/a', row: row('n', 'a', { status: 'Failed' }) }] },
      ['n/a', 'n/b'],
      0,
    ],
    [
      'a deleted row goes',
      { reset: false, changes: [{ type: 'DELETED', key: 'n/a', row: row('n', 'a') }] },
      ['n/b'],
      -1,
    ],
    [
      'a deleted row never shown changes nothing',
      { reset: false, changes: [{ type: 'DELETED', key: 'n/z', row: row('n', 'z') }] },
      ['n/a', 'n/b'],
      0,
    ],
    [
      'a reset replaces every row',
      {
        reset: true,
        changes: [
          { type: 'ADDED', key: 'n/b', row: row('n', 'b') },
          { type: 'ADDED', key: 'n/d', row: row('n', 'd') },
        ],
      },
      ['n/b', 'n/d'],
      0,
    ],
  ])('%s', (_case, event, keys, delta) => {
    const result = changedRows(shown(), 'deployments', { kind: 'deployments', ...event } as never);
    expect([...result.rows.keys()]).toEqual(keys);
    expect(result.delta).toBe(delta);
    if (_case.startsWith('a modified')) expect(result.rows.get('n/a')?.status).toBe('Failed');
  });

  it("a reset of one kind of a list of several replaces only that kind's rows", () => {
    const rows = KeyedRows.of(
      [rbac('Role', 'old', 'shop'), rbac('ClusterRole', 'admin'), rbac('RoleBinding', 'bind', 'shop')],
      kindedKey,
    );
    const result = changedRows(rows, 'rbacResources', {
      kind: 'roles',
      reset: true,
      changes: [{ type: 'ADDED', key: 'shop/new', row: rbac('Role', 'new', 'shop') }],
    } as never);
    expect([...result.rows.keys()]).toEqual(['ClusterRole//admin', 'RoleBinding/shop/bind', 'Role/shop/new']);
  });
});

describe('an ingress from a watch event', () => {
  const ingress = (tls: object[]) => ({ name: 'web', namespace: 'n', status: 'Ready', tls }) as never;
  const checked = { secretName: 'tls-web', hosts: ['a.test'], status: 'Expiring', notAfter: '2027-01-01T00:00:00Z' };
  it.each<[string, boolean, object[], object[]]>([
    [
      'keeps the TLS check of the same secret',
      false,
      [{ secretName: 'tls-web', hosts: ['b.test'] }],
      [{ ...checked, hosts: ['b.test'] }],
    ],
    ['keeps it through a reset too', true, [{ secretName: 'tls-web', hosts: ['a.test'] }], [checked]],
    [
      'drops it for another secret',
      false,
      [{ secretName: 'tls-new', hosts: ['a.test'] }],
      [{ secretName: 'tls-new', hosts: ['a.test'] }],
    ],
    [
      'takes a check the event carries',
      false,
      [{ secretName: 'tls-web', status: 'Valid' }],
      [{ secretName: 'tls-web', status: 'Valid' }],
    ],
  ])('%s', (_case, reset, fresh, expected) => {
    const rows = KeyedRows.of([ingress([checked])], keyOfKind('ingresses') as never);
    const result = changedRows(rows, 'ingresses', {
      kind: 'ingresses',
      reset,
      changes: [{ type: 'MODIFIED', key: 'n/web', row: ingress(fresh) }],
    } as never);
    expect((result.rows.get('n/web') as unknown as { tls: object[] }).tls).toEqual(expected);
  });
});

describe('a held watch', () => {
  it('applies its changes to the list of the current context, and nothing of another context or watch', async () => {
    await hold('deployments');
    emit(
      'resources:changed',
      changed(
        'deployments',
        [row('n', 'a'), row('n', 'b')].map((r) => ({ type: 'ADDED', key: '', row: r })),
        { reset: true },
      ),
    );
    expect([...store().deployments.keys()]).toEqual(['n/a', 'n/b']);
    expect(store()).toMatchObject({
      totalDeploymentsCount: 2,
      hasLoadedDeploymentsOnce: true,
      isDeploymentsLoading: false,
    });
    emit('resources:changed', changed('deployments', [{ type: 'DELETED', key: 'n/a', row: row('n', 'a') }]));
    emit(
      'resources:changed',
      changed('deployments', [{ type: 'ADDED', key: 'n/x', row: row('n', 'x') }], { context: 'b' }),
    );
    emit('resources:changed', changed('services', [{ type: 'ADDED', key: 'n/s', row: row('n', 's') }]));
    expect([...store().deployments.keys()]).toEqual(['n/b']);
    expect(store().totalDeploymentsCount).toBe(1);
    expect(store().services.size).toBe(0);
  });

  it('is let go of once its last holder leaves, and its news is no longer applied', async () => {
    await hold('services');
    releases.pop()!();
    expect(callsOf('watch.unsubscribe')).toEqual([{ watchId: 'w-services-' }]);
    emit('resources:changed', changed('services', [{ type: 'ADDED', key: 'n/s', row: row('n', 's') }]));
    expect(store().services.size).toBe(0);
  });

  it("tells the list's state: the worst of its watches, with the time and the server's words", async () => {
    await hold('rbacResources', 'shop');
    const state = (kind: string, s: string, reason = '') =>
      emit('watch:state', {
        watchId: '',
        context: 'a',
        kind,
        namespace: kind.startsWith('cluster') ? 'all' : 'shop',
        state: s,
        since: '2026-01-01T10:00:00Z',
        reason,
      });
    for (const kind of ['roles', 'rolebindings', 'clusterroles', 'clusterrolebindings']) state(kind, 'current');
    expect(store().watchStates.rbacResources).toEqual({
      phase: 'current',
      since: Date.parse('2026-01-01T10:00:00Z'),
      reason: '',
    });
    state('roles', 'reconnecting', 'connection refused');
    expect(store().watchStates.rbacResources).toMatchObject({ phase: 'reconnecting', reason: 'connection refused' });
    state('clusterroles', 'refused', 'clusterroles is forbidden');
    expect(store().watchStates.rbacResources).toMatchObject({ phase: 'refused', reason: 'clusterroles is forbidden' });
    releases.pop()!();
    expect(store().watchStates.rbacResources).toBeUndefined();
  });

  it('that the engine does not give leaves its list to reads, and says so', async () => {
    answer('watch.subscribe', () => Promise.reject(new Error('Unknown kind')));
    await hold('services');
    expect(store().watchStates.services).toMatchObject({ phase: 'unwatched', reason: 'Unknown kind' });
  });

  it('is asked for again after the event stream reconnects, so its rows come afresh', async () => {
    await hold('configMaps');
    reconnect();
    await settle();
    expect(callsOf('watch.subscribe')).toHaveLength(2);
  });
});

describe("the engine's evidence of reach", () => {
  const evidence = (status: 'connected' | 'offline', ctx = 'a', reason = '') =>
    emit('clusters:connectionChanged', {
      context: ctx,
      status,
      since: '2026-01-01T10:00:00Z',
      reason,
      latencyMs: status === 'connected' ? 9 : 0,
    });

  it('makes the current context unreachable with its reason, then current again without a click', async () => {
    evidence('offline', 'a', 'dial tcp 127.0.0.1:6443: connection refused');
    expect(store()).toMatchObject({
      connectionStatus: 'offline',
      latencyMs: 0,
      reach: {
        reachable: false,
        since: Date.parse('2026-01-01T10:00:00Z'),
        reason: 'dial tcp 127.0.0.1:6443: connection refused',
      },
      currentContext: 'a',
    });
    expect(store().availableContexts[0]!.status).toBe('offline');
    const overviews = callsOf('clusters.overview').length;
    evidence('connected');
    await settle();
    expect(store()).toMatchObject({ connectionStatus: 'connected', latencyMs: 9, reach: { reachable: true } });
    expect(store().availableContexts[0]).toMatchObject({ status: 'connected', latencyMs: 9 });
    expect(callsOf('clusters.overview').length).toBe(overviews + 1);
  });

  it("changes only another context's entry", () => {
    evidence('connected', 'b');
    expect(store().availableContexts[1]!.status).toBe('connected');
    expect(store()).toMatchObject({ connectionStatus: 'connected', reach: null });
  });

  it('a reachable context keeps the restriction its diagnosis found', () => {
    useClusterStore.setState({
      connectionStatus: 'offline',
      diagnosticResult: { clusterId: 'a', status: 'degraded', latencyMs: 3, stages: {} },
    });
    evidence('connected');
    expect(store().connectionStatus).toBe('degraded');
  });

  it.each<[string, string, 'connected' | 'offline', string]>([
    ['an unreachable context reads offline in a kept fleet snapshot', 'healthy', 'offline', 'offline'],
    ['a context back reads the fleet again', 'offline', 'connected', 'offline'],
  ])('%s', async (_case, before, status, after) => {
    answer('clusters.fleetOverview', null);
    useFleetStore.setState({
      overview: { clusters: [{ contextName: 'a', status: before } as never], totals: {} as never },
      hasLoadedOnce: true,
      lastLoadedAt: Date.now(),
    });
    evidence(status, 'a', 'connection refused');
    await settle();
    expect(useFleetStore.getState().overview?.clusters?.[0]?.status).toBe(after);
    expect(callsOf('clusters.fleetOverview')).toHaveLength(status === 'connected' ? 1 : 0);
  });
});

describe('the namespaces watch', () => {
  const ns = (type: string, name: string) => ({ type, key: name, row: { name } });
  it.each<[string, string[], { reset: boolean; changes: unknown[] }, string[]]>([
    [
      'a reset holds every name',
      ['all', 'old'],
      { reset: true, changes: [ns('ADDED', 'b'), ns('ADDED', 'a')] },
      ['all', 'a', 'b'],
    ],
    [
      'an added name takes its place by name',
      ['all', 'a', 'c'],
      { reset: false, changes: [ns('ADDED', 'b')] },
      ['all', 'a', 'b', 'c'],
    ],
    ['a deleted name goes', ['all', 'a', 'b'], { reset: false, changes: [ns('DELETED', 'a')] }, ['all', 'b']],
    [
      'a change of a known name keeps the list',
      ['all', 'a'],
      { reset: false, changes: [ns('MODIFIED', 'a')] },
      ['all', 'a'],
    ],
    [
      'a row without a name is skipped',
      ['all', 'a'],
      { reset: false, changes: [{ type: 'ADDED', key: '', row: {} }] },
      ['all', 'a'],
    ],
  ])('%s', (_case, shown, event, expected) => {
    expect(namespacesAfter(shown, event as never)).toEqual(expected);
  });

  it('keeps the choices of the current context equal to the cluster, and lets go of the watch', async () => {
    useClusterStore.setState({ availableNamespaces: ['all', 'default'] });
    const release = holdNamespaceWatch(useClusterStore.setState, useClusterStore.getState, 'a');
    await settle();
    expect(callsOf('watch.subscribe')).toContainEqual({ contextName: 'a', kind: 'namespaces', namespace: '' });
    const event = (over: Record<string, unknown>) => ({
      ...changed('namespaces', []),
      watchId: 'w-namespaces-',
      ...over,
    });
    emit('resources:changed', event({ reset: true, changes: [ns('ADDED', 'default'), ns('ADDED', 'shop')] }));
    emit('resources:changed', event({ changes: [ns('ADDED', 'made-later')] }));
    emit('resources:changed', event({ context: 'b', changes: [ns('ADDED', 'of-b')] }));
    expect(store().availableNamespaces).toEqual(['all', 'default', 'made-later', 'shop']);
    // A list's rows are not touched by it.
    expect(store().configMaps.size).toBe(0);
    release();
    expect(callsOf('watch.unsubscribe')).toEqual([{ watchId: 'w-namespaces-' }]);
  });
});
