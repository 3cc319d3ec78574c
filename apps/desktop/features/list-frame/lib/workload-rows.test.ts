import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { useTabStore } from '@/stores/tab-store';
import { compareReady, readyTone, viewPods } from './workload-rows';

describe('ready ratio', () => {
  it.each([
    [0, 0, 'plain'],
    [3, 3, 'plain'],
    [0, 2, 'critical'],
    [1, 2, 'warning'],
  ] as const)('%i of %i is %s', (ready, desired, tone) => {
    expect(readyTone(ready, desired)).toBe(tone);
  });

  it('sorts a desired count of 0 as fully ready', () => {
    const rows = [
      { id: 'zero', ready: 0, desired: 0 },
      { id: 'half', ready: 1, desired: 2 },
      { id: 'none', ready: 0, desired: 3 },
    ];
    expect([...rows].sort(compareReady).map((r) => r.id)).toEqual(['none', 'half', 'zero']);
  });
});

describe('viewPods', () => {
  let loadPods: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    resetFakeTransport();
    loadPods = vi.fn(async () => undefined);
    useClusterStore.setState({
      ...initialClusterFields(),
      currentContext: 'a',
      podNodeFilter: 'w1',
      loadPods,
    } as never);
  });
  afterEach(() => vi.clearAllMocks());

  it.each([
    [{ app: 'web', tier: 'front' }, 'app=web,tier=front', "Filtered pods by deployment 'web'"],
    [{}, null, "Opened pods in namespace 'shop'"],
  ])('selector %j', (selector, filter, message) => {
    viewPods({ kind: 'Deployment', name: 'web', namespace: 'shop', selector });
    expect(useClusterStore.getState()).toMatchObject({
      currentNamespace: 'shop',
      podNodeFilter: null,
      podLabelFilter: filter,
      podLabelFilterSource: 'Deployment: web',
    });
    expect(loadPods).toHaveBeenCalledWith('shop');
    expect(useTabStore.getState().activeTabId).toBe('pods');
    expect(toast.info).toHaveBeenCalledWith(message);
  });
});
