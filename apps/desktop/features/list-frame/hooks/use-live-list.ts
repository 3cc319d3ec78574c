'use client';

// Keeps a list on screen current: the screen reads it once and its watches
// (held while it shows) bring every change after that. The user's
// auto-refresh, where the screen has it, reads it again at that period only
// while no current watch keeps it (a watch whose changes cannot reach the
// page keeps nothing); a list whose watch is refused is also read
// after each change the app makes, since no watch brings it. Tells whether the rows are current and, when the
// latest read failed, why.

import { useEffect, useMemo } from 'react';
import { useClusterStore, type ListRead } from '@/stores/cluster-store';
import { keptCurrent, notCurrentText, watchRefused } from '@/stores/cluster/currency';
import { listKinds, type ListKind } from '@/stores/cluster/list-kinds';
import { holdListWatches } from '@/stores/cluster/list-watches';
import { scopedNamespace } from '@/stores/cluster/scope';
import { onChanged } from '@/stores/cluster/shared-loads';

export interface LiveListOptions {
  // Read again every `autoRefreshInterval` (the user's preference) while shown
  // and not kept current by its watch.
  autoRefresh?: boolean;
}

export interface LiveListState {
  // Set while the latest read failed.
  read?: ListRead;
  // Set while the rows are not current: what the screen says of them.
  notCurrent: string | null;
}

export function useLiveList(kind: ListKind, { autoRefresh = true }: LiveListOptions = {}): LiveListState {
  const context = useClusterStore((s) => s.currentContext);
  const param = useClusterStore((s) =>
    listKinds[kind].scope === 'namespaced' && s.currentContext
      ? scopedNamespace(s, s.currentContext, s.currentNamespace)
      : '',
  );
  const interval = useClusterStore((s) => s.autoRefreshInterval);

  useEffect(() => {
    if (!context) return;
    const { setState, getState } = useClusterStore;
    return holdListWatches(setState, getState, context, kind, param);
  }, [kind, context, param]);

  useEffect(() => {
    if (!context) return;
    return onChanged(() => {
      const state = useClusterStore.getState();
      if (watchRefused(state.watchStates[kind])) void state.refreshList(kind);
    });
  }, [kind, context]);

  useEffect(() => {
    if (!autoRefresh || interval <= 0 || !context) return;
    const timer = setInterval(() => {
      const state = useClusterStore.getState();
      if (!keptCurrent(state.watchStates[kind], state.streamLoss)) void state.refreshList(kind);
    }, interval);
    return () => clearInterval(timer);
  }, [autoRefresh, interval, kind, context]);

  // Primitive parts only: a read that succeeds again changes nothing here.
  const error = useClusterStore((s) => s.listReads[kind]?.error ?? null);
  const at = useClusterStore((s) => (s.listReads[kind]?.error ? (s.listReads[kind]?.at ?? null) : null));
  const notCurrent = useClusterStore((s) => notCurrentText(s.reach, s.streamLoss, s.watchStates[kind]));
  return useMemo(() => ({ ...(error === null ? {} : { read: { at, error } }), notCurrent }), [at, error, notCurrent]);
}
