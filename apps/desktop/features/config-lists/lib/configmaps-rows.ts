// How a ConfigMap row reads in its list.

import type { ResourceFilter, ResourceStatus, SearchField } from '@/features/resource-list';
import type { ConfigMapSummary } from '@/lib/engine-api';

export const configMapStatus = (c: Pick<ConfigMapSummary, 'immutable'>): ResourceStatus =>
  c.immutable ? { label: 'Immutable', variant: 'warning' } : { label: 'Active', variant: 'healthy' };

export const configMapFilters: readonly ResourceFilter<ConfigMapSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'immutable', label: 'Immutable', matches: (c) => c.immutable === true },
  { id: 'mutable', label: 'Mutable', matches: (c) => c.immutable !== true },
];

export const configMapSearchFields = (c: ConfigMapSummary): SearchField[] => [
  c.name,
  c.namespace,
  ...(c.keys ?? []),
  c.labels,
];

export const keyCount = (c: ConfigMapSummary): number => (c.dataKeyCount ?? 0) + (c.binaryKeyCount ?? 0);

export const keysText = (c: ConfigMapSummary): string =>
  `${keyCount(c)}${c.binaryKeyCount > 0 ? ` (${c.binaryKeyCount} bin)` : ''}`;
