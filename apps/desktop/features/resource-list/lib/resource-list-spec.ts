// What a generic resource list derives from its rows: the namespace scope
// (cluster-scoped lists ignore it; some keep rows without a namespace), the
// filter pills, the search and the sort, as one list-frame pipeline spec.

import type { StatusVariant } from '@/components/ui/status-badge';
import {
  compareText,
  directed,
  namespaceScope,
  searchMatcher,
  type PipelineSpec,
  type SortDirection,
} from '@/features/list-frame';

export interface ResourceStatus {
  label: string;
  variant: StatusVariant;
  pulse?: boolean;
}

export interface ResourceFilter<T> {
  id: string;
  label: string;
  // A count above 0 is drawn as a warning.
  warn?: boolean;
  // Absent for "all".
  matches?: (row: T) => boolean;
}

export type SortValue = string | number;
export type SearchField = string | number | Record<string, string> | null | undefined;

export interface ResourceRowAccess<T> {
  getKey: (row: T) => string;
  getName: (row: T) => string;
  getNamespace: (row: T) => string;
  getStatus: (row: T) => ResourceStatus;
  getCreationTimestamp: (row: T) => string;
  // The fields the search looks in, each lowered and tested for the query.
  searchFields: (row: T) => readonly SearchField[];
  // Sort values of the caller's columns, by column key.
  sortValues: Readonly<Record<string, (row: T) => SortValue>>;
}

export interface ResourceScope {
  namespace: string;
  clusterScoped: boolean;
  includeClusterScoped: boolean;
  // "all": pill counts over every loaded row, whatever the namespace.
  filterCounts: 'scope' | 'all';
}

export interface ResourceInputs {
  search: string;
  filter: string;
  sort: { field: string; direction: SortDirection };
}

// Two numbers compare as numbers; anything else as locale-aware text.
export function compareSortValues(a: SortValue, b: SortValue): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return compareText(String(a), String(b));
}

export function sortValueOf<T>(access: ResourceRowAccess<T>, field: string): (row: T) => SortValue {
  if (field === 'name') return access.getName;
  if (field === 'namespace') return access.getNamespace;
  if (field === 'status') return (row) => access.getStatus(row).label;
  if (field === 'age') return access.getCreationTimestamp;
  return access.sortValues[field] ?? (() => '');
}

export const allCountKey = (filterId: string) => `filter:${filterId}`;
export const SCOPED_COUNT = 'scoped';

export function resourcePipelineSpec<T>(
  access: ResourceRowAccess<T>,
  filters: readonly ResourceFilter<T>[],
  scope: ResourceScope,
  inputs: ResourceInputs,
): PipelineSpec<T> {
  const everyRow = scope.clusterScoped || scope.namespace === 'all';
  const inNamespace = namespaceScope(scope.namespace);
  const scoped = (row: T) => everyRow || inNamespace(access.getNamespace(row));
  const inBase = scope.includeClusterScoped ? (row: T) => scoped(row) || access.getNamespace(row) === '' : scoped;
  const counts: Record<string, (row: T) => boolean> = { [SCOPED_COUNT]: scoped };
  if (scope.filterCounts === 'all') {
    for (const f of filters) counts[allCountKey(f.id)] = f.matches ?? (() => true);
  }
  const value = sortValueOf(access, inputs.sort.field);
  return {
    keyOf: access.getKey,
    namespaceOf: access.getNamespace,
    counts,
    inBase,
    pills: filters.map((f) => ({ id: f.id, matches: f.matches })),
    statusFilter: inputs.filter,
    passes: searchMatcher(inputs.search, (row) =>
      access.searchFields(row).map((f) => (typeof f === 'number' ? String(f) : f)),
    ),
    compare: directed((a: T, b: T) => compareSortValues(value(a), value(b)), inputs.sort.direction),
  };
}
