'use client';

// One store list for a list screen: its rows, totals and flags, loaded when a
// context is set and again when the context or (for namespaced lists) the
// namespace changes, and kept current by its watch while on screen; `refresh` reloads it
// for the namespace shown.

import { useCallback, useEffect } from 'react';
import { useLiveList } from '@/features/list-frame';
import { useClusterStore, type ListRead } from '@/stores/cluster-store';
import type { KeyedRows } from '@/stores/cluster/keyed-rows';
import {
  listKinds,
  loadedOnceField,
  loadingField,
  totalField,
  type ListKind,
  type RowOf,
} from '@/stores/cluster/list-kinds';

export interface ListKindState<T> {
  rows: KeyedRows<T>;
  totalCount: number;
  isLoading: boolean;
  hasLoadedOnce: boolean;
  refresh: () => void;
  // Set while the latest read failed.
  read?: ListRead;
  // Set while the rows are not current: what the screen says of them.
  notCurrent: string | null;
}

type Loader = (namespaceOrContext?: string) => Promise<unknown>;

export function useListKind<K extends ListKind>(kind: K): ListKindState<RowOf<K>> {
  const spec = listKinds[kind];
  const namespaced = spec.scope === 'namespaced';
  const rows = useClusterStore((s) => s[kind] as unknown as KeyedRows<RowOf<K>>);
  const totalCount = useClusterStore((s) => s[totalField(kind)] as number);
  const isLoading = useClusterStore((s) => s[loadingField(kind)] as boolean);
  const hasLoadedOnce = useClusterStore((s) => s[loadedOnceField(kind)] as boolean);
  const context = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const scopeNamespace = namespaced ? namespace : '';

  const refresh = useCallback(() => {
    const state = useClusterStore.getState();
    const load = state[spec.loader] as Loader;
    void (namespaced ? load(state.currentNamespace) : load());
  }, [spec.loader, namespaced]);

  useEffect(() => {
    if (context) refresh();
  }, [context, scopeNamespace, refresh]);

  // The configuration, storage and access lists reload on Refresh only.
  const { read, notCurrent } = useLiveList(kind, { autoRefresh: spec.flavour === 'A' });
  return { rows, totalCount, isLoading, hasLoadedOnce, refresh, ...(read ? { read } : {}), notCurrent };
}
