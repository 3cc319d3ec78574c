import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, deferred, fail, resetFakeTransport } from './testing/fake-transport';
import { context, list, pod } from './testing/fixtures';
import { namespacedKey } from './keyed-rows';

const store = () => useClusterStore.getState();
const row = (namespace: string, name: string) => ({ name, namespace, status: 'Healthy' });

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    availableContexts: [{ ...context('a'), status: 'connected', latencyMs: 0 }],
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('list loads', () => {
  it('two callers of one key share one request', async () => {
    answer('pods.list', list([pod('default', 'p')]));
    await Promise.all([store().loadPods(), store().loadPods('all', 'a')]);
    expect(callsOf('pods.list')).toHaveLength(1);
  });

  it.each([
    [
      'a refreshed list of flavour A keeps its rows on failure',
      'deployments.list',
      'loadDeployments',
      'deployments',
      1,
    ],
    ['a list of flavour B empties its rows on failure', 'configmaps.list', 'loadConfigMaps', 'configMaps', 0],
  ] as const)('%s', async (_, method, loader, field, kept) => {
    useClusterStore.setState({ [field]: KeyedRows.of([row('default', 'x')], namespacedKey) } as never);
    fail(method, 'Failed to list: connection refused');
    expect(await (store()[loader] as () => Promise<unknown>)()).toEqual({
      ok: false,
      message: 'Failed to list: connection refused',
    });
    const state = store() as unknown as Record<string, { size: number } | boolean>;
    expect((state[field] as { size: number }).size).toBe(kept);
    expect(state[`hasLoaded${field[0]!.toUpperCase()}${field.slice(1)}Once`]).toBe(true);
  });

  it('an answer without items empties only that kind', async () => {
    useClusterStore.setState({
      cronJobs: KeyedRows.of([row('default', 'c')], namespacedKey),
      deployments: KeyedRows.of([row('default', 's')], namespacedKey),
    });
    answer('cronjobs.list', { totalCount: 3 });
    await store().loadCronJobs();
    expect(store()).toMatchObject({ totalCronJobsCount: 0, hasLoadedCronJobsOnce: true });
    expect(store().cronJobs.size).toBe(0);
    expect(store().deployments.size).toBe(1);
  });

  it('shows a spinner only for an empty list of flavour A, always for flavour B', async () => {
    useClusterStore.setState({
      deployments: KeyedRows.of([row('d', 'x')], namespacedKey),
      isDeploymentsLoading: false,
    });
    const pending = deferred();
    answer('deployments.list', () => pending.promise);
    answer('secrets.list', () => pending.promise);
    const loads = [store().loadDeployments(), store().loadSecrets()];
    expect(store()).toMatchObject({ isDeploymentsLoading: false, isSecretsLoading: true });
    pending.resolve(list([]));
    await Promise.all(loads);
  });

  it('an answer that arrives after a switch to another context is dropped', async () => {
    const pending = deferred();
    answer('deployments.list', () => pending.promise);
    const load = store().loadDeployments();
    useClusterStore.setState({ currentContext: 'b' });
    pending.resolve(list([row('default', 'late')]));
    await load;
    expect(store().deployments.size).toBe(0);
  });

  it('namespace-scoped: a late answer for the namespace left behind is dropped', async () => {
    useClusterStore.setState({ rbacMode: 'namespace-scoped', currentNamespace: 'shop' });
    const answers = new Map<string, ReturnType<typeof deferred>>();
    answer('pods.list', (p) => {
      const d = deferred();
      answers.set((p as { namespace: string }).namespace, d);
      return d.promise;
    });
    const shop = store().loadPods();
    store().setCurrentNamespace('billing');
    answers.get('billing')!.resolve(list([pod('billing', 'b-1')]));
    answers.get('shop')!.resolve(list([pod('shop', 's-1')]));
    await shop;
    await Promise.resolve();
    expect(
      store()
        .pods.toArray()
        .map((p) => p.name),
    ).toEqual(['b-1']);
  });

  it.each([
    ['dev', 'dev'],
    ['', 'default'],
  ])('namespace-scoped with "all" selected and default namespace "%s" lists %s', async (own, expected) => {
    useClusterStore.setState({
      rbacMode: 'namespace-scoped',
      availableContexts: [{ ...context('a', { namespace: own }), status: 'connected', latencyMs: 0 }],
    });
    answer('services.list', list([]));
    await store().loadServices();
    expect(callsOf('services.list')).toEqual([{ contextName: 'a', namespace: expected }]);
  });

  it('cluster-scoped kinds send only the context and Gateway API answers say whether it is served', async () => {
    answer('storageclasses.list', list([{ name: 'standard' }]));
    answer('gatewayresources.list', { items: [{ name: 'g', namespace: 'n', kind: 'Gateway' }], available: true });
    await store().loadStorageClasses();
    await store().loadGatewayResources();
    expect(callsOf('storageclasses.list')).toEqual([{ contextName: 'a' }]);
    expect(store()).toMatchObject({
      totalStorageClassesCount: 1,
      gatewayApiAvailable: true,
      totalGatewayResourcesCount: 1,
    });
  });

  it('rows of kinds that mix kinds are keyed by kind too', async () => {
    answer(
      'rbac.list',
      list([
        { kind: 'Role', name: 'x', namespace: 'n' },
        { kind: 'RoleBinding', name: 'x', namespace: 'n' },
      ]),
    );
    await store().loadRBACResources();
    expect(store().rbacResources.size).toBe(2);
  });
});

describe('reads of a list on screen', () => {
  it('show no spinner, keep the rows on failure and record when the list was last read', async () => {
    vi.useFakeTimers({ now: new Date('2026-01-01T10:00:00Z') });
    try {
      answer('configmaps.list', list([row('default', 'x')]));
      await store().loadConfigMaps();
      expect(store().listReads.configMaps).toEqual({ at: Date.parse('2026-01-01T10:00:00Z'), error: null, scope: '' });
      const seen: boolean[] = [];
      const stop = useClusterStore.subscribe((s) => seen.push(s.isConfigMapsLoading));
      vi.setSystemTime(new Date('2026-01-01T10:00:05Z'));
      fail('configmaps.list', 'connection refused');
      expect(await store().refreshList('configMaps')).toEqual({ ok: false, message: 'connection refused' });
      stop();
      expect(seen).not.toContain(true);
      expect(store().configMaps.size).toBe(1);
      // The time of the read that succeeded, and why the last one failed.
      expect(store().listReads.configMaps).toEqual({
        at: Date.parse('2026-01-01T10:00:00Z'),
        error: 'connection refused',
        scope: '',
      });
      answer('configmaps.list', list([row('default', 'x')]));
      await store().refreshList('configMaps');
      expect(store().listReads.configMaps).toEqual({ at: Date.parse('2026-01-01T10:00:05Z'), error: null, scope: '' });
    } finally {
      vi.useRealTimers();
    }
  });

  it('ask for the namespace shown and keep each unchanged row as it was', async () => {
    useClusterStore.setState({ rbacMode: 'namespace-scoped', currentNamespace: 'shop' });
    const web = { ...row('shop', 'web'), readyReplicas: 1 };
    const api = row('shop', 'api');
    answer('deployments.list', list([web, api]));
    await store().loadDeployments();
    const first = store().deployments;
    answer('deployments.list', list([{ ...web }, { ...api }]));
    await store().refreshList('deployments');
    expect(callsOf('deployments.list').at(-1)).toEqual({ contextName: 'a', namespace: 'shop' });
    // Nothing changed: the value shown stays, so nothing redraws.
    expect(store().deployments).toBe(first);
    answer('deployments.list', list([{ ...web, readyReplicas: 3 }, { ...api }]));
    await store().refreshList('deployments');
    const next = store().deployments;
    expect(next).not.toBe(first);
    expect(next.get('shop/web')).toMatchObject({ readyReplicas: 3 });
    expect(next.get('shop/api')).toBe(first.get('shop/api'));
  });

  it('of one namespace never stand for another: refused where it was never read, the list was never read', async () => {
    useClusterStore.setState({ rbacMode: 'namespace-scoped', currentNamespace: 'shop' });
    answer('pods.list', list([row('shop', 'web')]));
    await store().loadPods();
    expect(store().listReads.pods?.at).not.toBeNull();
    useClusterStore.setState({ currentNamespace: 'default' });
    fail('pods.list', 'pods is forbidden');
    await store().loadPods();
    expect(store().listReads.pods).toEqual({ at: null, error: 'pods is forbidden', scope: 'default' });
    // Back where it was read, a failure keeps the time of that read.
    answer('pods.list', list([row('shop', 'web')]));
    useClusterStore.setState({ currentNamespace: 'shop' });
    await store().loadPods();
    const at = store().listReads.pods?.at;
    fail('pods.list', 'connection refused');
    await store().loadPods();
    expect(store().listReads.pods).toEqual({ at, error: 'connection refused', scope: 'shop' });
  });

  it('are forgotten with the context', async () => {
    fail('deployments.list', 'forbidden');
    await store().loadDeployments();
    expect(store().listReads.deployments?.error).toBe('forbidden');
    answer('clusters.switchContext', () => new Promise(() => {}));
    void store().switchContext('b');
    expect(store().listReads).toEqual({});
  });
});

describe('networking counts', () => {
  it.each([
    ['a namespace-scoped user, the namespace left', 'namespace-scoped', ['shop'], 'billing', null],
    [
      'a namespace-scoped user, back on the first pick',
      'namespace-scoped',
      ['shop', 'billing', 'shop'],
      'shop',
      'shop',
    ],
    // The sidebar's counts follow the namespace picked, for every identity.
    ['a cluster-wide user, after two quick picks', 'cluster-admin', ['shop', 'billing'], 'billing', 'billing'],
    ['a cluster-wide user, back on all namespaces', 'cluster-admin', ['shop', 'all'], 'all', ''],
  ] as const)(
    'an answer is applied when it covers what is shown now: %s',
    async (_case, mode, picks, shown, covered) => {
      useClusterStore.setState({ rbacMode: mode, currentNamespace: picks[0] });
      const pending = new Map<string, ReturnType<typeof deferred>>();
      answer('networking.counts', (params) => {
        const wait = deferred();
        pending.set((params as { namespace: string }).namespace, wait);
        return wait.promise;
      });
      // Each pick loads the counts for itself, as the namespace selector does.
      const loads = picks.map((namespace) => {
        useClusterStore.setState({ currentNamespace: namespace });
        return store().loadNetworkingCounts(namespace);
      });
      useClusterStore.setState({ currentNamespace: shown });
      // Each answer tells which namespace it was asked for.
      for (const [namespace, wait] of pending) wait.resolve({ services: namespace.length });
      await Promise.all(loads);
      expect(store().networkingCounts).toEqual(covered === null ? null : { services: covered.length });
      expect(store().isNetworkingCountsLoading).toBe(covered === null);
    },
  );
});

describe('YAML views', () => {
  it('send the kind-specific name member and resolve with the text', async () => {
    answer('deployments.yaml', { yaml: 'kind: Deployment\n' });
    expect(await store().getDeploymentYaml('web', 'shop')).toBe('kind: Deployment\n');
    expect(callsOf('deployments.yaml')).toEqual([{ contextName: 'a', namespace: 'shop', deploymentName: 'web' }]);
  });

  it('resolve with empty text without yaml and reject with the engine message', async () => {
    answer('secrets.yaml', {});
    expect(await store().getSecretYaml('s', 'n')).toBe('');
    fail('secrets.yaml', 'secret "gone" not found', 'K8S_NOT_FOUND');
    await expect(store().getSecretYaml('gone', 'n')).rejects.toThrow('secret "gone" not found');
  });
});
