'use client';

// The ConfigMaps screen: mutability pills, key count and size.

import { FileText } from 'lucide-react';
import { useState } from 'react';
import {
  describeCommand,
  getCommand,
  ResourceListView,
  useListKind,
  useRowActions,
  type ResourceColumn,
} from '@/features/resource-list';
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

const describe = (c: ConfigMapSummary) => describeCommand('configmap', c.name, c.namespace);
const codeCommand = (ns: string) => getCommand('configmaps', ns);
const recordStatus = (c: ConfigMapSummary) => configMapStatus(c).label;

export function ConfigMapsView() {
  const list = useListKind('configMaps');
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<ConfigMapSummary>({ kind: 'ConfigMap', status: recordStatus, edit: 'inspector' });
  return (
    <ResourceListView<ConfigMapSummary>
      icon={FileText}
      nounSingular="ConfigMap"
      nounPlural="configmaps"
      list={list}
      autoRefresh={false}
      searchPlaceholder="Filter configmaps by name, namespace, key..."
      searchFields={configMapSearchFields}
      filters={configMapFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={configMapStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="ConfigMaps provide non-sensitive configuration data to pods."
      idPrefix="configmaps"
      {...actions}
    />
  );
}
