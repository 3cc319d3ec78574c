import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);

import { answer, calls } from '@/stores/cluster/testing/fake-transport';

import { initialClusterFields, useClusterStore, type ListRead } from '@/stores/cluster-store';
import { markChanged } from '@/stores/cluster/shared-loads';
import type { WatchState } from '@/stores/cluster/currency';
import type { ListKind } from '@/stores/cluster/list-kinds';
import { ListFooter, readNotice, useLiveList } from './index';

let reads: { kind: string; end: () => void }[];

// Lets the read's settling run its continuation.
const settle = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  reads = [];
  calls.length = 0;
  answer('watch.subscribe', (p: unknown) => ({
    watchId: `w-${(p as { kind: string }).kind}`,
    state: { state: 'starting', since: '', reason: '' },
  }));
  answer('watch.unsubscribe', { success: true });
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    refreshList: (kind) => new Promise((resolve) => reads.push({ kind, end: () => resolve({ ok: true }) })),
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const watchCalls = (method: string) => calls.filter((c) => c.method === method).map((c) => c.params);

describe('a list on screen', () => {
  it.each<[ListKind, string, string, Array<{ kind: string; namespace: string }>]>([
    ['deployments', 'cluster-admin', 'all', [{ kind: 'deployments', namespace: '' }]],
    ['configMaps', 'namespace-scoped', 'shop', [{ kind: 'configmaps', namespace: 'shop' }]],
    ['storageClasses', 'namespace-scoped', 'shop', [{ kind: 'storageclasses', namespace: '' }]],
    [
      'rbacResources',
      'namespace-scoped',
      'shop',
      [
        { kind: 'roles', namespace: 'shop' },
        { kind: 'rolebindings', namespace: 'shop' },
        { kind: 'clusterroles', namespace: '' },
        { kind: 'clusterrolebindings', namespace: '' },
      ],
    ],
  ])('holds the watches of its list while shown: %s as %s', async (kind, rbacMode, namespace, watched) => {
    useClusterStore.setState({ rbacMode: rbacMode as 'cluster-admin', currentNamespace: namespace });
    const { unmount } = renderHook(() => useLiveList(kind));
    await settle();
    expect(watchCalls('watch.subscribe')).toEqual(watched.map((w) => ({ contextName: 'a', ...w })));
    unmount();
    expect(watchCalls('watch.unsubscribe')).toEqual(watched.map((w) => ({ watchId: `w-${w.kind}` })));
  });

  it('shares one watch between two screens of the same list', async () => {
    const first = renderHook(() => useLiveList('services'));
    const second = renderHook(() => useLiveList('services'));
    await settle();
    expect(watchCalls('watch.subscribe')).toHaveLength(1);
    first.unmount();
    expect(watchCalls('watch.unsubscribe')).toHaveLength(0);
    second.unmount();
    expect(watchCalls('watch.unsubscribe')).toHaveLength(1);
  });

  it('is not read again on a timer while auto-refresh is off', async () => {
    renderHook(() => useLiveList('deployments'));
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(reads).toHaveLength(0);
  });

  const watch = (phase: WatchState['phase']): WatchState => ({ phase, since: null, reason: '' });
  it.each<[string, boolean, WatchState | undefined, number]>([
    ['a list with auto-refresh whose watch has not answered yet', true, undefined, 3],
    ['a list with auto-refresh kept current by its watch', true, watch('current'), 0],
    ['a list with auto-refresh whose watch is lost', true, watch('reconnecting'), 3],
    ['a list with auto-refresh whose watch is refused', true, watch('refused'), 3],
    ['a list with auto-refresh the engine keeps no watch of', true, watch('unwatched'), 3],
    ['a list that reloads on Refresh only', false, watch('refused'), 0],
  ])('follows the auto-refresh preference: %s', async (_case, autoRefresh, state, expected) => {
    useClusterStore.setState({ autoRefreshInterval: 5000, watchStates: state ? { deployments: state } : {} });
    renderHook(() => useLiveList('deployments', { autoRefresh }));
    for (let i = 0; i < 3; i++) {
      await act(async () => vi.advanceTimersByTime(5000));
      reads.at(-1)?.end();
      await settle();
    }
    expect(reads).toHaveLength(expected);
  });

  it('stops reading on the timer once its watch is current again', async () => {
    useClusterStore.setState({ autoRefreshInterval: 5000, watchStates: { deployments: watch('reconnecting') } });
    renderHook(() => useLiveList('deployments'));
    await act(async () => vi.advanceTimersByTime(5000));
    reads.at(-1)?.end();
    await settle();
    act(() => useClusterStore.setState({ watchStates: { deployments: watch('current') } }));
    await act(async () => vi.advanceTimersByTime(15_000));
    expect(reads).toHaveLength(1);
  });

  it.each<[string, WatchState | undefined, number]>([
    ['a watched list', { phase: 'current', since: null, reason: '' }, 0],
    ['a list whose watch is refused', { phase: 'refused', since: null, reason: 'forbidden' }, 1],
  ])('is read after a change the app made only when no watch brings it: %s', async (_case, watch, expected) => {
    useClusterStore.setState({ watchStates: watch ? { services: watch } : {} });
    renderHook(() => useLiveList('services'));
    act(() => markChanged());
    expect(reads).toHaveLength(expected);
  });

  it('is neither watched nor read without a context', async () => {
    useClusterStore.setState({
      currentContext: '',
      watchStates: { deployments: { phase: 'refused', since: null, reason: '' } },
    });
    renderHook(() => useLiveList('deployments'));
    act(() => markChanged());
    await settle();
    expect(reads).toHaveLength(0);
    expect(watchCalls('watch.subscribe')).toHaveLength(0);
  });

  it.each<[string, ListRead | undefined, ListRead | undefined]>([
    ['never read', undefined, undefined],
    ['read', { at: 1, error: null }, undefined],
    ['failing since a read', { at: 1, error: 'forbidden' }, { at: 1, error: 'forbidden' }],
    ['never read successfully', { at: null, error: 'forbidden' }, { at: null, error: 'forbidden' }],
  ])('tells of a read only when the latest one failed: %s', (_case, recorded, told) => {
    useClusterStore.setState({ listReads: recorded ? { deployments: recorded } : {} });
    const { result } = renderHook(() => useLiveList('deployments'));
    expect(result.current.read).toEqual(told);
  });

  it('tells that its rows are not current while the cluster is out of reach, and no more once it is back', () => {
    const since = Date.parse('2026-01-01T10:00:00Z');
    useClusterStore.setState({ reach: { reachable: false, since, reason: 'connection refused' } });
    const { result } = renderHook(() => useLiveList('deployments'));
    expect(result.current.notCurrent).toMatch(
      /^Not current — the cluster could not be reached since .+ \(connection refused\); retrying$/,
    );
    act(() => useClusterStore.setState({ reach: { reachable: true, since, reason: '' } }));
    expect(result.current.notCurrent).toBeNull();
  });
});

describe('the footer of a list whose latest read failed', () => {
  it.each<[string, ListRead, RegExp]>([
    [
      'read before',
      { at: Date.parse('2026-01-01T10:00:00Z'), error: 'connection refused' },
      /^Last read at .+ — connection refused$/,
    ],
    ['never read', { at: null, error: 'forbidden' }, /^Not readable — forbidden$/],
  ])('says when the rows were read and why not since: %s', (_case, read, text) => {
    expect(readNotice(read)).toMatch(text);
    render(
      <ListFooter
        count={0}
        window={{ page: 1, pages: 1, start: 0, end: 0 }}
        pageSize={25}
        scope={[]}
        onPageSize={() => {}}
        onPage={() => {}}
        read={read}
      />,
    );
    expect(screen.getByTestId('list-read-notice').textContent).toMatch(text);
  });

  it('says nothing of reads otherwise', () => {
    render(
      <ListFooter
        count={0}
        window={{ page: 1, pages: 1, start: 0, end: 0 }}
        pageSize={25}
        scope={[]}
        onPageSize={() => {}}
        onPage={() => {}}
      />,
    );
    expect(screen.queryByTestId('list-read-notice')).toBeNull();
  });
});
