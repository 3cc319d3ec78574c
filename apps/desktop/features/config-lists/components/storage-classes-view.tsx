'use client';

// The StorageClasses screen (cluster-scoped): default pills, provisioner,
// reclaim policy, binding mode and expansion.

import { Database } from 'lucide-react';
import { ListScreen, type ListScreenSpec, type ResourceColumn, toneClass } from '@/features/resource-list';
import type { StorageClassSummary } from '@/lib/engine-api';
import { storageClassFilters, storageClassSearchFields, storageClassStatus } from '../lib/storage-rows';

const mono = (value: string | undefined) => <span className="font-mono">{value ?? ''}</span>;

const columns: ResourceColumn<StorageClassSummary>[] = [
  {
    key: 'provisioner',
    label: 'Provisioner',
    sortValue: (c) => c.provisioner ?? '',
    render: (c) => mono(c.provisioner),
  },
  { key: 'reclaim', label: 'Reclaim', sortValue: (c) => c.reclaimPolicy ?? '', render: (c) => mono(c.reclaimPolicy) },
  {
    key: 'binding',
    label: 'Binding',
    sortValue: (c) => c.volumeBindingMode ?? '',
    render: (c) => mono(c.volumeBindingMode),
  },
  {
    key: 'expansion',
    label: 'Expansion',
    sortValue: (c) => (c.allowVolumeExpansion ? 1 : 0),
    render: (c) =>
      c.allowVolumeExpansion ? (
        <span className={toneClass.good}>Allowed</span>
      ) : (
        <span className="text-muted">Off</span>
      ),
  },
];

const screen: ListScreenSpec<'storageClasses'> = {
  listKind: 'storageClasses',
  actions: {
    kind: 'StorageClass',
    status: (c: StorageClassSummary) => storageClassStatus(c).label,
    edit: 'resource',
    canDelete: true,
    createKind: 'StorageClass',
  },
  kubectl: { describe: 'storageclass', get: 'storageclasses' },
  icon: Database,
  nounSingular: 'StorageClass',
  nounPlural: 'storage classes',
  clusterScoped: true,
  searchPlaceholder: 'Filter storage classes by name, provisioner...',
  searchFields: storageClassSearchFields,
  filters: storageClassFilters,
  columns,
  getStatus: storageClassStatus,
  emptyDescription: 'StorageClasses define how PersistentVolumes are provisioned.',
  idPrefix: 'storageclasses',
};

export const StorageClassesView = () => <ListScreen {...screen} />;
