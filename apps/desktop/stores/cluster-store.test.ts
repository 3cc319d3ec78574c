import { beforeEach, describe, expect, it, vi } from 'vitest';

const ipc = vi.hoisted(() => ({
  rpc: vi.fn(),
  subscribe: vi.fn(),
  resetStreamCredentials: vi.fn(),
}));
vi.mock('@/lib/ipc', () => ipc);

import { useClusterStore } from './cluster-store';

const initial = useClusterStore.getState();
beforeEach(() => {
  useClusterStore.setState(initial, true);
  ipc.rpc.mockReset();
  ipc.subscribe.mockReset();
  ipc.resetStreamCredentials.mockReset();
});

describe('ClusterStore contexts', () => {
  it('loads the contexts with the named one checking and the others offline', async () => {
    ipc.rpc.mockResolvedValue({
      currentContext: 'b',
      configPath: '/home/u/.lumavane/clusters',
      contexts: [
        {
          name: 'a',
          cluster: 'ca',
          server: 'https://a',
          user: 'ua',
          namespace: '',
          provider: 'kind',
          authType: 'token',
        },
        {
          name: 'b',
          cluster: 'cb',
          server: 'https://b',
          user: 'ub',
          namespace: 'shop',
          provider: 'eks',
          authType: 'exec',
        },
      ],
    });
    await useClusterStore.getState().loadContexts();
    expect(ipc.rpc).toHaveBeenCalledWith('clusters.listContexts');
    const state = useClusterStore.getState();
    expect(state.availableContexts.map((c) => [c.name, c.status, c.namespace])).toEqual([
      ['a', 'offline', ''],
      ['b', 'checking', 'shop'],
    ]);
    expect(state).toMatchObject({ currentContext: 'b', configPath: '/home/u/.lumavane/clusters', isLoading: false });
  });

  it('takes the first context when none is named current', async () => {
    ipc.rpc.mockResolvedValue({ currentContext: '', contexts: [{ name: 'only' }] });
    await useClusterStore.getState().loadContexts();
    expect(useClusterStore.getState().currentContext).toBe('only');
  });

  it('goes offline with no contexts', async () => {
    ipc.rpc.mockResolvedValue({ currentContext: '', configPath: '', contexts: [] });
    await useClusterStore.getState().loadContexts();
    expect(useClusterStore.getState()).toMatchObject({
      availableContexts: [],
      currentContext: '',
      connectionStatus: 'offline',
      serverVersion: 'No cluster connected',
      isLoading: false,
    });
  });

  it('logs a failed load and keeps the contexts it had', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    useClusterStore.setState({ availableContexts: [{ name: 'kept' } as never] });
    ipc.rpc.mockRejectedValue(new Error('Engine process is not running'));
    await useClusterStore.getState().loadContexts();
    expect(error).toHaveBeenCalledWith('[ClusterStore] Failed to load contexts:', expect.any(Error));
    expect(useClusterStore.getState()).toMatchObject({ connectionStatus: 'offline', isLoading: false });
    expect(useClusterStore.getState().availableContexts).toHaveLength(1);
  });

  it('reloads the contexts with fresh stream credentials after an engine restart', async () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    const unsubscribe = vi.fn();
    ipc.subscribe.mockImplementation(async (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return unsubscribe;
    });
    ipc.rpc.mockResolvedValue({ currentContext: 'a', contexts: [{ name: 'a' }] });
    const cleanup = await useClusterStore.getState().initEventListener();
    handlers.get('engine:restarted')?.({ status: 'ready' });
    expect(ipc.resetStreamCredentials).toHaveBeenCalled();
    expect(ipc.rpc).toHaveBeenCalledWith('clusters.listContexts');
    cleanup();
    expect(unsubscribe).toHaveBeenCalled();
  });
});
