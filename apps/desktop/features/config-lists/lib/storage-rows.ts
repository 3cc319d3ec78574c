// How PersistentVolume and StorageClass rows read in their lists.

import type { ResourceFilter, ResourceStatus, SearchField } from '@/features/resource-list';
import type { PersistentVolumeSummary, StorageClassSummary } from '@/lib/engine-api';

export function volumeStatus(v: Pick<PersistentVolumeSummary, 'status'>): ResourceStatus {
  const label = v.status || 'Unknown';
  if (label === 'Bound') return { label, variant: 'healthy' };
  if (label === 'Available') return { label, variant: 'pending' };
  if (label === 'Released') return { label, variant: 'warning' };
  if (label === 'Failed') return { label, variant: 'critical' };
  return { label, variant: 'muted' };
}

const statusIs = (id: string) => (v: PersistentVolumeSummary) => (v.status ?? '').toLowerCase() === id;

export const volumeFilters: readonly ResourceFilter<PersistentVolumeSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'bound', label: 'Bound', matches: statusIs('bound') },
  { id: 'available', label: 'Available', matches: statusIs('available') },
  { id: 'released', label: 'Released', warn: true, matches: statusIs('released') },
];

export const volumeSearchFields = (v: PersistentVolumeSummary): SearchField[] => [
  v.name,
  v.claim,
  v.storageClass,
  v.status,
  v.reclaimPolicy,
  ...(v.accessModes ?? []),
];

export const storageClassStatus = (c: Pick<StorageClassSummary, 'default'>): ResourceStatus =>
  c.default ? { label: 'Default', variant: 'healthy' } : { label: 'Available', variant: 'muted' };

export const storageClassFilters: readonly ResourceFilter<StorageClassSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'default', label: 'Default', matches: (c) => c.default === true },
  { id: 'custom', label: 'Custom', matches: (c) => c.default !== true },
];

export const storageClassSearchFields = (c: StorageClassSummary): SearchField[] => [
  c.name,
  c.provisioner,
  c.reclaimPolicy,
  c.volumeBindingMode,
];
