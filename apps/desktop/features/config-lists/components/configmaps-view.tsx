'use client';

// The ConfigMaps screen: mutability pills, key count and size.

import { FileText } from 'lucide-react';
import { ListScreen, type ListScreenSpec, type ResourceColumn } from '@/features/resource-list';
import type { ConfigMapSummary } from '@/lib/engine-api';
import { byteSizeText } from '../lib/byte-size';
import { configMapFilters, configMapSearchFields, configMapStatus, keyCount, keysText } from '../lib/configmaps-rows';

const columns: ResourceColumn<ConfigMapSummary>[] = [
  { key: 'keys', label: 'Keys', sortValue: keyCount, render: (c) => <span className="font-mono">{keysText(c)}</span> },
  {
    key: 'size',
    label: 'Size',
    sortValue: (c) => c.sizeBytes,
    render: (c) => <span className="font-mono text-muted">{byteSizeText(c.sizeBytes)}</span>,
  },
];

const screen: ListScreenSpec<'configMaps'> = {
  listKind: 'configMaps',
  actions: { kind: 'ConfigMap', status: (c) => configMapStatus(c).label, edit: 'inspector' },
  kubectl: { describe: 'configmap', get: 'configmaps' },
  icon: FileText,
  nounSingular: 'ConfigMap',
  nounPlural: 'configmaps',
  searchPlaceholder: 'Filter configmaps by name, namespace, key...',
  searchFields: configMapSearchFields,
  filters: configMapFilters,
  columns,
  getStatus: configMapStatus,
  emptyDescription: 'ConfigMaps provide non-sensitive configuration data to pods.',
  idPrefix: 'configmaps',
};

export const ConfigMapsView = () => <ListScreen {...screen} />;
