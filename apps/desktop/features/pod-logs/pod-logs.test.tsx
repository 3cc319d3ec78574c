import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => ({
  ...(await import('@/stores/cluster/testing/fake-transport')).fakeIpc,
  getStreamCredentials: vi.fn(async () => ({ port: 1, token: 't' })),
}));
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import type { PodSummary } from '@/lib/engine-api';
import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { answer, callsOf, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { usePodLogs } from './hooks/use-pod-logs';

const row = (restarts: number, containers = ['app']): PodSummary => ({
  name: 'web-1',
  namespace: 'shop',
  status: 'Running',
  ready: '1/1',
  restarts,
  age: '1m',
  nodeName: 'n',
  containers: containers.map((name) => ({ name, image: 'i', ready: true, restartCount: restarts, state: 'Running' })),
});

function open(pod: PodSummary, container?: string) {
  useClusterStore.setState({
    pods: KeyedRows.of([pod], namespacedKey),
    logsModalPod: { name: pod.name, namespace: pod.namespace, ...(container ? { container } : {}) },
  });
}

async function mount() {
  const hook = renderHook(() => usePodLogs());
  await act(settle);
  return hook;
}

beforeEach(() => {
  resetFakeTransport();
  vi.mocked(toast.info).mockClear();
  vi.mocked(toast.error).mockClear();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'shown', logsModalPod: null });
});

afterEach(cleanup);

describe('the logs snapshot', () => {
  it('fetches with the shown context and adopts the first answer’s container without fetching again', async () => {
    answer('pods.logs', { logs: 'one\ntwo\n', container: 'sidecar', containers: ['sidecar', 'app'] });
    open(row(0, ['app', 'sidecar']));
    const { result } = await mount();
    expect(callsOf('pods.logs')).toEqual([
      {
        contextName: 'shown',
        namespace: 'shop',
        podName: 'web-1',
        container: undefined,
        tailLines: 500,
        previous: false,
        timestamps: false,
      },
    ]);
    expect(result.current.lines).toEqual(['one', 'two']);
    expect(result.current.selectedContainer).toBe('sidecar');
    expect(result.current.containers).toEqual(['sidecar', 'app']);
  });

  it('keeps offering every container when the engine lists only the one asked for', async () => {
    answer('pods.logs', (params: unknown) => {
      const asked = (params as { container?: string }).container;
      return asked
        ? { logs: `from ${asked}`, container: asked, containers: [asked] }
        : { logs: 'from app', container: 'app', containers: ['app', 'sidecar'] };
    });
    open(row(0, ['app', 'sidecar']));
    const { result } = await mount();
    act(() => result.current.selectContainer('sidecar'));
    await act(settle);
    expect(result.current.lines).toEqual(['from sidecar']);
    expect(result.current.containers).toEqual(['app', 'sidecar']);
    expect(callsOf('pods.logs').map((p) => (p as { container?: string }).container)).toEqual([undefined, 'sidecar']);
  });

  it('sends no request for the previous instance of a container that never restarted', async () => {
    answer('pods.logs', { logs: 'current', container: 'app', containers: ['app'] });
    open(row(0), 'app');
    const { result } = await mount();
    act(() => result.current.togglePrevious());
    await act(settle);
    expect(callsOf('pods.logs')).toHaveLength(1);
    expect(result.current.previousNotFound).toBe(true);
    expect(result.current.lines).toEqual([]);
    expect(toast.info).toHaveBeenCalledWith('Container "app" has 0 restarts (no previous logs).');
    act(() => result.current.returnToActive());
    await act(settle);
    expect(result.current.previousNotFound).toBe(false);
    expect(result.current.lines).toEqual(['current']);
  });

  it.each([
    ['an empty previous log', () => answer('pods.logs', { logs: '  \n', container: 'app', containers: ['app'] }), 0],
    [
      'the API server’s word for a missing instance',
      () => fail('pods.logs', 'previous terminated container "app" in pod "web-1" not found'),
      1,
    ],
  ])('shows the missing previous instance for %s', async (_, reply, infos) => {
    answer('pods.logs', { logs: 'current', container: 'app', containers: ['app'] });
    open(row(2), 'app');
    const { result } = await mount();
    reply();
    act(() => result.current.togglePrevious());
    await act(settle);
    expect(callsOf('pods.logs').at(-1)).toMatchObject({ previous: true });
    expect(result.current.previousNotFound).toBe(true);
    expect(result.current.lines).toEqual([]);
    expect(vi.mocked(toast.info).mock.calls.filter(([m]) => String(m).startsWith('No previous'))).toHaveLength(infos);
  });

  it('starts the next container and the next opening with the running instance', async () => {
    answer('pods.logs', { logs: 'x', container: 'app', containers: ['app', 'sidecar'] });
    open(row(2, ['app', 'sidecar']), 'app');
    const { result } = await mount();
    act(() => result.current.togglePrevious());
    await act(settle);
    expect(callsOf('pods.logs').at(-1)).toMatchObject({ container: 'app', previous: true });

    act(() => result.current.selectContainer('sidecar'));
    await act(settle);
    expect(result.current.previous).toBe(false);
    expect(callsOf('pods.logs').at(-1)).toMatchObject({ container: 'sidecar', previous: false });

    act(() => result.current.togglePrevious());
    await act(settle);
    expect(callsOf('pods.logs').at(-1)).toMatchObject({ container: 'sidecar', previous: true });
    // Opened again, even on the same container: the running instance.
    open(row(2, ['app', 'sidecar']), 'sidecar');
    await act(settle);
    expect(result.current.previous).toBe(false);
    expect(callsOf('pods.logs').at(-1)).toMatchObject({ container: 'sidecar', previous: false });
  });

  it('shows a failed snapshot as its text and a toast, each with one prefix', async () => {
    fail('pods.logs', 'Failed to get pod logs: connection refused');
    open(row(0), 'app');
    const { result } = await mount();
    expect(result.current.lines).toEqual(['Error retrieving logs: connection refused']);
    expect(toast.error).toHaveBeenCalledWith('Failed to fetch logs: connection refused');
  });

  it('says so when the container logged nothing', async () => {
    answer('pods.logs', { logs: '', container: 'app', containers: ['app'] });
    open(row(0), 'app');
    const { result } = await mount();
    expect(result.current.lines).toEqual(['No logs returned for this container.']);
  });

  it('drops the log and follow mode on close, and fetches afresh on the next opening', async () => {
    answer('pods.logs', { logs: 'a', container: 'app', containers: ['app'] });
    open(row(0), 'app');
    const { result } = await mount();
    act(() => result.current.setTailLines(100));
    await act(settle);
    act(() => useClusterStore.getState().closeLogsModal());
    await act(settle);
    expect(result.current.lines).toEqual([]);
    expect(result.current.ref).toBeNull();
    open(row(0), 'app');
    await act(settle);
    expect(callsOf('pods.logs')).toHaveLength(3);
    // The options survive between openings.
    expect(callsOf('pods.logs').at(-1)).toMatchObject({ tailLines: 100 });
  });
});
