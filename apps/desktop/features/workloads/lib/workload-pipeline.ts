// The pipeline spec of the workload controller screens: namespace scope,
// status pills, a search over each screen's fields, a screen's own filter
// (Jobs by owner) that leaves the pill counts alone, and the sort by name,
// namespace, status, ready ratio or age.

import {
  compareReady,
  compareText,
  directed,
  namespaceScope,
  searchMatcher,
  type PipelineSpec,
  type SortDirection,
} from '@/features/list-frame';
import { namespacedKey } from '@/stores/cluster/keyed-rows';

export type WorkloadSortField = 'name' | 'namespace' | 'status' | 'ready' | 'age';

export interface WorkloadPill<T> {
  id: string;
  matches?: (row: T) => boolean;
}

export type SearchFields<T> = (row: T) => ReadonlyArray<string | Record<string, string> | null | undefined>;

export interface WorkloadRowBase {
  name: string;
  namespace: string;
  status: string;
  age?: string;
  creationTimestamp?: string;
}

export interface WorkloadFilters<T> {
  namespace: string;
  search: string;
  statusFilter: string;
  sort: { field: WorkloadSortField; direction: SortDirection };
  pills: readonly WorkloadPill<T>[];
  searchFields: SearchFields<T>;
  // Ready and desired counts, for screens that sort by "ready".
  readiness?: (row: T) => { ready: number; desired: number };
  // A screen's own filter; the pills do not count it.
  extra?: (row: T) => boolean;
}

const byCreation = (a: WorkloadRowBase, b: WorkloadRowBase) => {
  const x = a.creationTimestamp ?? '';
  const y = b.creationTimestamp ?? '';
  return x < y ? -1 : x > y ? 1 : 0;
};

export function workloadCompare<T extends WorkloadRowBase>(
  field: WorkloadSortField,
  readiness?: (row: T) => { ready: number; desired: number },
): (a: T, b: T) => number {
  switch (field) {
    case 'name':
      return (a, b) => compareText(a.name, b.name);
    case 'namespace':
      return (a, b) => compareText(a.namespace, b.namespace);
    case 'status':
      return (a, b) => compareText(a.status, b.status);
    case 'ready':
      return readiness ? (a, b) => compareReady(readiness(a), readiness(b)) : () => 0;
    case 'age':
      return byCreation;
  }
}

export function workloadPipelineSpec<T extends WorkloadRowBase>(f: WorkloadFilters<T>): PipelineSpec<T> {
  const inNamespace = namespaceScope(f.namespace);
  const search = searchMatcher(f.search, f.searchFields);
  const extra = f.extra;
  return {
    keyOf: namespacedKey,
    namespaceOf: (row) => row.namespace,
    inBase: (row) => inNamespace(row.namespace),
    pills: f.pills,
    statusFilter: f.statusFilter,
    passes: extra ? (row) => extra(row) && search(row) : search,
    compare: directed(workloadCompare(f.sort.field, f.readiness), f.sort.direction),
  };
}
