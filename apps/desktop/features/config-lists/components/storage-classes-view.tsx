'use client';

// The StorageClasses screen (cluster-scoped): default pills, provisioner,
// reclaim policy, binding mode and expansion.

import { Database } from 'lucide-react';
import { useState } from 'react';
import {
  describeCommand,
  getCommand,
  ResourceListView,
  toneClass,
  useListKind,
  useRowActions,
  type ResourceColumn,
} from '@/features/resource-list';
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

const describe = (c: StorageClassSummary) => describeCommand('storageclass', c.name);
const codeCommand = () => getCommand('storageclasses');
const recordStatus = (c: StorageClassSummary) => storageClassStatus(c).label;

export function StorageClassesView() {
  const list = useListKind('storageClasses');
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<StorageClassSummary>({
    kind: 'StorageClass',
    status: recordStatus,
    edit: 'resource',
    canDelete: true,
    createKind: 'StorageClass',
  });
  return (
    <ResourceListView<StorageClassSummary>
      icon={Database}
      nounSingular="StorageClass"
      nounPlural="storage classes"
      list={list}
      autoRefresh={false}
      clusterScoped
      searchPlaceholder="Filter storage classes by name, provisioner..."
      searchFields={storageClassSearchFields}
      filters={storageClassFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={storageClassStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="StorageClasses define how PersistentVolumes are provisioned."
      idPrefix="storageclasses"
      {...actions}
    />
  );
}
