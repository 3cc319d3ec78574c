'use client';

// The PersistentVolumes screen (cluster-scoped): phase pills, capacity,
// access modes, reclaim policy, claim and class.

import { HardDrive } from 'lucide-react';
import { Dash, ListScreen, type ListScreenSpec, type ResourceColumn, Tip } from '@/features/resource-list';
import type { PersistentVolumeSummary } from '@/lib/engine-api';
import { volumeFilters, volumeSearchFields, volumeStatus } from '../lib/storage-rows';

const textOrDash = (value: string | undefined) => (value ? <span className="font-mono">{value}</span> : <Dash />);

const columns: ResourceColumn<PersistentVolumeSummary>[] = [
  { key: 'capacity', label: 'Capacity', sortValue: (v) => v.capacity ?? '', render: (v) => textOrDash(v.capacity) },
  {
    key: 'access',
    label: 'Access',
    render: (v) => {
      const modes = (v.accessModes ?? []).join(', ');
      return modes ? (
        <Tip content={modes}>
          <span className="truncate font-mono">{modes}</span>
        </Tip>
      ) : (
        <Dash />
      );
    },
  },
  {
    key: 'reclaim',
    label: 'Reclaim',
    sortValue: (v) => v.reclaimPolicy ?? '',
    render: (v) => textOrDash(v.reclaimPolicy),
  },
  { key: 'claim', label: 'Claim', sortValue: (v) => v.claim ?? '', render: (v) => textOrDash(v.claim) },
  {
    key: 'storageClass',
    label: 'Storage class',
    sortValue: (v) => v.storageClass ?? '',
    render: (v) => textOrDash(v.storageClass),
  },
];

const screen: ListScreenSpec<'persistentVolumes'> = {
  listKind: 'persistentVolumes',
  actions: {
    kind: 'PersistentVolume',
    edit: 'resource',
    canDelete: true,
    createKind: 'PersistentVolume',
  },
  kubectl: { describe: 'pv', get: 'pv' },
  icon: HardDrive,
  nounSingular: 'PersistentVolume',
  nounPlural: 'persistent volumes',
  clusterScoped: true,
  searchPlaceholder: 'Filter persistent volumes by name, claim, class...',
  searchFields: volumeSearchFields,
  filters: volumeFilters,
  columns,
  getStatus: volumeStatus,
  emptyDescription: 'PersistentVolumes are cluster-scoped storage resources.',
  idPrefix: 'persistentvolumes',
};

export const PersistentVolumesView = () => <ListScreen {...screen} />;
