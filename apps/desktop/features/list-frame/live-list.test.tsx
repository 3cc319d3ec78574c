import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);

import { initialClusterFields, useClusterStore, type ListRead } from '@/stores/cluster-store';
import { markChanged } from '@/stores/cluster/shared-loads';
import { ListFooter, LIVE_PERIOD_MS, readNotice, useLiveList } from './index';

let reads: { kind: string; end: () => void }[];
let visibility: DocumentVisibilityState;

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
}

// Lets the read's settling run its continuation (the next period).
const settle = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  reads = [];
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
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

describe('a list on screen', () => {
  it('is read again a period after each read ends, never beside a read still running', async () => {
    renderHook(() => useLiveList('deployments'));
    expect(reads).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(LIVE_PERIOD_MS));
    expect(reads.map((r) => r.kind)).toEqual(['deployments']);
    await act(async () => vi.advanceTimersByTime(LIVE_PERIOD_MS * 3));
    expect(reads).toHaveLength(1);
    reads[0]!.end();
    await settle();
    await act(async () => vi.advanceTimersByTime(LIVE_PERIOD_MS));
    expect(reads).toHaveLength(2);
  });

  it('is not read while the window is hidden, and is read at once when it shows again', async () => {
    renderHook(() => useLiveList('pods'));
    setVisibility('hidden');
    await act(async () => vi.advanceTimersByTime(LIVE_PERIOD_MS * 5));
    expect(reads).toHaveLength(0);
    act(() => setVisibility('visible'));
    expect(reads).toHaveLength(1);
  });

  it('is read at once after a change the app made', async () => {
    renderHook(() => useLiveList('services'));
    act(() => markChanged());
    expect(reads.map((r) => r.kind)).toEqual(['services']);
  });

  it('is read no more once it leaves the screen', async () => {
    const { unmount } = renderHook(() => useLiveList('secrets'));
    unmount();
    act(() => markChanged());
    act(() => setVisibility('visible'));
    await act(async () => vi.advanceTimersByTime(LIVE_PERIOD_MS * 3));
    expect(reads).toHaveLength(0);
  });

  it('is not read without a context', async () => {
    useClusterStore.setState({ currentContext: '' });
    renderHook(() => useLiveList('deployments'));
    act(() => markChanged());
    await act(async () => vi.advanceTimersByTime(LIVE_PERIOD_MS * 3));
    expect(reads).toHaveLength(0);
  });

  it.each<[string, ListRead | undefined, ListRead | undefined]>([
    ['never read', undefined, undefined],
    ['read', { at: 1, error: null }, undefined],
    ['failing since a read', { at: 1, error: 'forbidden' }, { at: 1, error: 'forbidden' }],
    ['never read successfully', { at: null, error: 'forbidden' }, { at: null, error: 'forbidden' }],
  ])('tells of a read only when the latest one failed: %s', (_case, recorded, told) => {
    useClusterStore.setState({ listReads: recorded ? { deployments: recorded } : {} });
    const { result } = renderHook(() => useLiveList('deployments'));
    expect(result.current).toEqual(told);
  });
});

describe('the footer of a list whose latest read failed', () => {
  it.each<[string, ListRead, RegExp]>([
    [
      'read before',
      { at: Date.parse('2026-01-01T10:00:00Z'), error: 'connection refused' },
      /^Last read at .+ — connection refused$/,
    ],
    ['never read', { at: null, error: 'forbidden' }, /^Not read — forbidden$/],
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
