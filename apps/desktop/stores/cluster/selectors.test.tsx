import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { emit, resetFakeTransport } from './testing/fake-transport';
import { pod } from './testing/fixtures';
import { namespacedKey } from './keyed-rows';
import { POD_BATCH_MS } from './live-slice';
import { useListRow } from './selectors';

const renders = new Map<string, number>();
function Row({ rowKey }: { rowKey: string }) {
  const row = useListRow('pods', rowKey);
  renders.set(rowKey, (renders.get(rowKey) ?? 0) + 1);
  return <div>{row?.status}</div>;
}

let cleanupListener: (() => void) | undefined;
beforeEach(async () => {
  resetFakeTransport();
  vi.useFakeTimers();
  renders.clear();
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    pods: KeyedRows.of([pod('n', 'a'), pod('n', 'b')], namespacedKey),
    totalPodsCount: 2,
  });
  cleanupListener = await useClusterStore.getState().initEventListener();
});
afterEach(() => {
  cleanupListener?.();
  cleanup();
  vi.useRealTimers();
});

describe('row selectors', () => {
  it('a pod change renders only the row that changed', () => {
    const view = render(
      <>
        <Row rowKey="n/a" />
        <Row rowKey="n/b" />
      </>,
    );
    act(() => {
      emit('pods:changed', { type: 'MODIFIED', context: 'a', pod: pod('n', 'b', 'Failed') });
      vi.advanceTimersByTime(POD_BATCH_MS);
    });
    expect(renders.get('n/a')).toBe(1);
    expect(renders.get('n/b')).toBe(2);
    expect(view.container.textContent).toBe('RunningFailed');
  });
});
