'use client';

// A list screen from its table entry: the store list, the pressed pill, the
// row actions and the kubectl texts are wired here once, so a new kind is a
// column table and a few row functions.

import { useMemo, useState } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import type { KeyedRows } from '@/stores/cluster/keyed-rows';
import type { ListKind, RowOf } from '@/stores/cluster/list-kinds';
import type { SummaryRow } from '@/lib/engine-api';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import { useListKind, type ListKindState } from '../hooks/use-list-kind';
import { useRowActions, type RowActionHandlers, type RowActionOptions } from '../hooks/use-row-actions';
import { describeCommand, getCommand } from '../lib/commands';
import type { ResourceFilter } from '../lib/resource-list-spec';
import { ResourceListView, type ResourceListViewProps } from './resource-list-view';

// Every store list's rows carry the usual summary members.
type Row<K extends ListKind> = RowOf<K> & SummaryRow;

export type ListScreenSpec<K extends ListKind> = Omit<
  ResourceListViewProps<Row<K>>,
  | 'list'
  | 'activeFilter'
  | 'setActiveFilter'
  | 'describeCommand'
  | 'codeCommand'
  | 'filters'
  | keyof RowActionHandlers<Row<K>>
> & {
  listKind: K;
  actions: RowActionOptions<Row<K>>;
  // What "kubectl describe" and "kubectl get" are given: the kind, or the
  // row's own on lists that mix kinds, and the resources listed.
  kubectl: { describe: string | ((row: Row<K>) => string); get: string };
  // Fixed pills, or pills that follow the rows in the namespace shown.
  filters:
    | readonly ResourceFilter<Row<K>>[]
    | ((rows: KeyedRows<Row<K>>, namespace: string) => readonly ResourceFilter<Row<K>>[]);
  onDiagnose?: (row: Row<K>) => void;
};

export function ListScreen<K extends ListKind>({ listKind, actions, kubectl, filters, ...view }: ListScreenSpec<K>) {
  const list = useListKind(listKind) as ListKindState<Row<K>>;
  const namespace = useClusterStore((s) => s.currentNamespace);
  const [filter, setFilter] = useState('all');
  const handlers = useRowActions<Row<K>>(actions);
  const { describe, get } = kubectl;
  const clusterScoped = view.clusterScoped === true;
  const commands = useMemo(
    () => ({
      describe: (at: KubectlTarget, row: Row<K>) =>
        describeCommand(
          at,
          typeof describe === 'string' ? describe : describe(row),
          row.name,
          row.namespace || undefined,
        ),
      code: (at: KubectlTarget, ns: string) => getCommand(at, get, clusterScoped ? undefined : ns),
    }),
    [describe, get, clusterScoped],
  );
  // Fixed pills need not follow the rows.
  const rowsForPills = typeof filters === 'function' ? list.rows : null;
  const pills = useMemo(
    () => (typeof filters === 'function' ? filters(rowsForPills!, namespace) : filters),
    [filters, rowsForPills, namespace],
  );
  return (
    <ResourceListView<Row<K>>
      {...view}
      list={list}
      filters={pills}
      activeFilter={filter}
      setActiveFilter={setFilter}
      describeCommand={commands.describe}
      codeCommand={commands.code}
      {...handlers}
    />
  );
}
