import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { initialClusterFields, useClusterStore, type ClusterState } from '@/stores/cluster-store';
import { onContextReset } from './context-reset';
import { KeyedRows } from './keyed-rows';
import { listKindNames, totalField } from './list-kinds';
import { answer, callsOf, deferred, resetFakeTransport, settle } from './testing/fake-transport';
import { contexts, diagnosis, list, pod } from './testing/fixtures';

const store = () => useClusterStore.getState();
const podA = { name: 'web-1', namespace: 'shop' };

// Every field that belongs to the context shown: its value on context 'a',
// and what it must be once another context is current.
const owned: Array<[keyof ClusterState, unknown, unknown]> = [
  ['clusterOverview', { totalNodes: 3, warningEvents: [{ message: 'BackOff' }] }, null],
  ['overviewError', { message: 'timeout' }, null],
  ['diagnosticResult', diagnosis('a'), null],
  ['availableNamespaces', ['all', 'default', 'only-in-a'], ['all', 'default']],
  ['rbacMode', 'namespace-scoped', 'cluster-admin'],
  ['podNodeFilter', 'node-a', null],
  ['podLabelFilter', 'app=web', null],
  ['jobOwnerFilter', { namespace: 'ops', name: 'nightly' }, null],
  ['networkingCounts', { services: 4 }, null],
  ['portForwards', [{ id: 'pf-1' }], []],
  ['hubbleFlows', [{ summary: 'a flow' }], []],
  ['diagnosticsTarget', { namespace: 'shop', serviceName: 'web' }, null],
  ['selectedResource', { kind: 'Pod', ...podA, data: {} }, null],
  ['isInspectorOpen', true, false],
  ['isInspectorEditDirty', true, false],
  ['logsModalPod', podA, null],
  ['execModalPod', podA, null],
  ['deleteConfirmPod', podA, null],
  ['restartConfirmPod', podA, null],
  ['bulkDeleteConfirmPods', [podA, { name: 'web-2', namespace: 'shop' }], null],
  ['bulkRestartConfirmPods', [podA], null],
  ['workloadAction', { kind: 'Deployment', action: 'delete', name: 'web', namespace: 'shop' }, null],
  ['bulkWorkloadAction', { kind: 'Job', action: 'delete', targets: [podA] }, null],
  ['resourceEditorTarget', { kind: 'ConfigMap', name: 'cfg', namespace: 'shop', mode: 'edit' }, null],
  ['resourceEditorYaml', 'kind: ConfigMap', ''],
  ['deleteResourceTarget', { kind: 'Secret', name: 'token', namespace: 'shop' }, null],
];

function onContextA() {
  const fields: Record<string, unknown> = { currentContext: 'a', connectionStatus: 'connected' };
  for (const [field, value] of owned) fields[field] = value;
  for (const kind of listKindNames) {
    fields[kind] = KeyedRows.of([pod('shop', `${kind}-row`)], (r) => `${r.namespace}/${r.name}`);
    fields[totalField(kind)] = 1;
  }
  useClusterStore.setState(fields as Partial<ClusterState>);
}

function expectNothingOfA(next: string) {
  const state = store() as unknown as Record<string, unknown>;
  expect(state.currentContext).toBe(next);
  for (const [field, , cleared] of owned) expect({ field, value: state[field] }).toEqual({ field, value: cleared });
  for (const kind of listKindNames) {
    expect({ kind, rows: (state[kind] as KeyedRows<unknown>).size, total: state[totalField(kind)] }).toEqual({
      kind,
      rows: 0,
      total: 0,
    });
  }
}

// The new context's answers never come: what shows is the reset alone.
function engineWith(current: string, ...names: string[]) {
  answer('clusters.listContexts', contexts(current, ...names));
  for (const method of ['clusters.diagnose', 'clusters.switchContext', 'clusters.listNamespaces', 'clusters.overview'])
    answer(method, () => new Promise(() => {}));
  for (const method of ['pods.list', 'networking.counts']) answer(method, () => new Promise(() => {}));
}

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState(initialClusterFields());
  vi.mocked(toast.info).mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('every change of the current context clears what belonged to the old one', () => {
  const paths: Array<[string, string, () => Promise<unknown>]> = [
    ['a switch', 'b', () => (engineWith('a', 'a', 'b'), void store().switchContext('b'), Promise.resolve())],
    [
      'an engine restart after the chosen context was removed',
      'b',
      () => (engineWith('b', 'b'), store().loadContexts()),
    ],
    [
      'the current context deleted',
      'b',
      () => (engineWith('b', 'b'), answer('clusters.deleteContext', {}), store().deleteContext('a')),
    ],
    ['every context cleared', '', () => (answer('clusters.clearAll', {}), store().clearAllContexts())],
    [
      'no contexts left at the next read',
      '',
      () => (answer('clusters.listContexts', { currentContext: '', contexts: [] }), store().loadContexts()),
    ],
  ];

  it.each(paths)('%s', async (_name, next, change) => {
    onContextA();
    const heard: Array<[string, string]> = [];
    const stop = onContextReset((to, from) => heard.push([to, from]));
    await change();
    stop();
    expectNothingOfA(next);
    expect(heard).toEqual([[next, 'a']]);
  });
});

describe('after an engine restart', () => {
  it('asks the engine back to the chosen context before anything loads, and keeps what is shown', async () => {
    onContextA();
    answer('clusters.listContexts', contexts('b', 'a', 'b'));
    answer('clusters.switchContext', { activeContext: 'a', status: 'ready', context: null });
    answer('clusters.diagnose', (p) => diagnosis((p as { contextName: string }).contextName));
    answer('clusters.listNamespaces', { namespaces: ['shop'] });
    answer('clusters.overview', { totalNodes: 3 });
    answer('pods.list', list([pod('shop', 'web-1')]));
    answer('networking.counts', { services: 1 });
    await store().loadContexts();
    await settle();
    expect(store().currentContext).toBe('a');
    expect(callsOf('clusters.switchContext')).toEqual([{ contextName: 'a' }]);
    const { fakeIpc } = await import('./testing/fake-transport');
    const order = fakeIpc.rpc.mock.calls.map((c) => c[0]);
    expect(order.indexOf('clusters.switchContext')).toBeLessThan(order.indexOf('clusters.diagnose'));
    for (const method of ['clusters.diagnose', 'clusters.overview', 'pods.list', 'networking.counts'])
      expect(callsOf(method).every((p) => (p as { contextName: string }).contextName === 'a')).toBe(true);
    expect(toast.info).not.toHaveBeenCalled();
  });

  it('adopts the engine current context only when the chosen one is gone, and says so', async () => {
    onContextA();
    engineWith('b', 'b', 'c');
    await store().loadContexts();
    expect(store().currentContext).toBe('b');
    expect(callsOf('clusters.switchContext')).toEqual([]);
    expect(toast.info).toHaveBeenCalledWith("Context 'a' is no longer configured; showing 'b'");
  });

  it('a switch the user makes while the engine is asked back stands', async () => {
    onContextA();
    engineWith('b', 'a', 'b', 'c');
    const back = deferred();
    answer('clusters.switchContext', (p) =>
      (p as { contextName: string }).contextName === 'a' ? back.promise : new Promise(() => {}),
    );
    const reading = store().loadContexts();
    await settle();
    void store().switchContext('c');
    back.resolve({ activeContext: 'a', status: 'ready', context: null });
    await reading;
    expect(store().currentContext).toBe('c');
    expect(store().availableContexts.map((c) => c.name)).toEqual(['a', 'b', 'c']);
    // Nothing is loaded for the context the user left ('c' waits on its own engine answer).
    expect([...callsOf('clusters.diagnose'), ...callsOf('pods.list')]).toEqual([]);
  });

  it('on the first load takes the engine current context without a word', async () => {
    engineWith('b', 'a', 'b');
    await store().loadContexts();
    expect(store().currentContext).toBe('b');
    expect(toast.info).not.toHaveBeenCalled();
  });
});

describe('leaving the inspector', () => {
  const open = (dirty: boolean) =>
    useClusterStore.setState({ isInspectorOpen: true, isInspectorEditDirty: dirty, selectedResource: {} });

  it.each([
    ['without edits it closes and goes on at once', false, null, true, false],
    ['with edits it waits for the guard; keeping them stays', true, false, false, true],
    ['with edits it waits for the guard; discarding them goes on', true, true, true, false],
  ])('%s', (_name, dirty, discard, ran, stillOpen) => {
    open(dirty);
    const then = vi.fn();
    const kept = vi.fn();
    store().leaveInspector(then, kept);
    if (discard !== null) {
      expect(then).not.toHaveBeenCalled();
      store().answerInspectorLeave(discard);
    }
    expect(then).toHaveBeenCalledTimes(ran ? 1 : 0);
    expect(kept).toHaveBeenCalledTimes(ran ? 0 : 1);
    expect(store().isInspectorOpen).toBe(stillOpen);
    expect(store().inspectorLeave).toBeNull();
  });
});

describe('a context switch while the old one is still loading', () => {
  it("drops the old context's overview when it lands", async () => {
    useClusterStore.setState({ currentContext: 'a' });
    const late = deferred();
    answer('clusters.overview', () => late.promise);
    const running = store().loadClusterOverview('a');
    engineWith('a', 'a', 'b');
    void store().switchContext('b');
    late.resolve({ totalNodes: 9 });
    await running;
    expect(store().clusterOverview).toBeNull();
  });
});
