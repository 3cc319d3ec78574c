// Selectors for the views of long lists: a row view subscribes to its one
// row, so a change to another row does not render it again; the list view
// subscribes to the keys, which change only when rows come or go.

import { useClusterStore } from '@/stores/cluster-store';
import type { KeyedRows } from './keyed-rows';
import type { ListKind, RowOf } from './list-kinds';

export function useListRow<K extends ListKind>(kind: K, key: string): RowOf<K> | undefined {
  return useClusterStore((s) => (s[kind] as KeyedRows<RowOf<K>>).get(key));
}

export function useListSize(kind: ListKind): number {
  return useClusterStore((s) => (s[kind] as KeyedRows<unknown>).size);
}
