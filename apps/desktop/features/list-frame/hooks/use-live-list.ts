'use client';

// Keeps a list on screen current: read again a period after each read ends
// (so reads never overlap) while the window is visible, at once when the
// window shows again, and at once after every change the app makes. A read
// that fails keeps the rows; the list then says when it was last read.

import { useEffect, useMemo } from 'react';
import { useClusterStore, type ListRead } from '@/stores/cluster-store';
import type { ListKind } from '@/stores/cluster/list-kinds';
import { onChanged } from '@/stores/cluster/shared-loads';

// A change made elsewhere shows within about this period plus two reads.
export const LIVE_PERIOD_MS = 1000;

export function useLiveList(kind: ListKind): ListRead | undefined {
  const context = useClusterStore((s) => s.currentContext);
  useEffect(() => {
    if (!context) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const hidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';
    const read = () => useClusterStore.getState().refreshList(kind);
    const next = () => {
      if (stopped) return;
      timer = setTimeout(() => {
        if (hidden()) return next();
        void read().finally(next);
      }, LIVE_PERIOD_MS);
    };
    next();
    const shown = () => {
      if (!hidden()) void read();
    };
    document.addEventListener('visibilitychange', shown);
    const stopChanges = onChanged(() => void read());
    return () => {
      stopped = true;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', shown);
      stopChanges();
    };
  }, [kind, context]);
  // Primitive parts only: a read that succeeds again changes nothing here.
  const error = useClusterStore((s) => s.listReads[kind]?.error ?? null);
  const at = useClusterStore((s) => (s.listReads[kind]?.error ? (s.listReads[kind]?.at ?? null) : null));
  return useMemo(() => (error === null ? undefined : { at, error }), [at, error]);
}
