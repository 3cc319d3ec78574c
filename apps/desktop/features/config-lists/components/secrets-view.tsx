'use client';

// The Secrets screen: one pill per secret type present, type and key count.
// The list never carries values.

import { KeyRound } from 'lucide-react';
import { useMemo, useState } from 'react';
import { namespaceScope } from '@/features/list-frame';
import {
  Chip,
  describeCommand,
  getCommand,
  ResourceListView,
  Tip,
  useListKind,
  useRowActions,
  type ResourceColumn,
} from '@/features/resource-list';
import type { SecretSummary } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { secretFilters, secretSearchFields, secretStatus, secretType, secretTypeLabel } from '../lib/secrets-rows';

const columns: ResourceColumn<SecretSummary>[] = [
  {
    key: 'type',
    label: 'Type',
    sortValue: (s) => s.type ?? '',
    render: (s) => {
      const type = secretType(s);
      const { label, tint } = secretTypeLabel(type);
      return (
        <Tip content={type}>
          <Chip tint={tint}>{label}</Chip>
        </Tip>
      );
    },
  },
  {
    key: 'keys',
    label: 'Keys',
    sortValue: (s) => s.dataKeyCount,
    render: (s) => <span className="font-mono">{s.dataKeyCount}</span>,
  },
];

const describe = (s: SecretSummary) => describeCommand('secret', s.name, s.namespace);
const codeCommand = (ns: string) => getCommand('secrets', ns);
const recordStatus = (s: SecretSummary) => secretStatus(s).label;

export function SecretsView() {
  const list = useListKind('secrets');
  const namespace = useClusterStore((s) => s.currentNamespace);
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<SecretSummary>({ kind: 'Secret', status: recordStatus, edit: 'inspector' });
  // The pills follow the types present in the namespace shown.
  const filters = useMemo(() => {
    const inScope = namespaceScope(namespace);
    const counts = new Map<string, number>();
    for (const s of list.rows) {
      if (!inScope(s.namespace)) continue;
      counts.set(secretType(s), (counts.get(secretType(s)) ?? 0) + 1);
    }
    return secretFilters(counts);
  }, [list.rows, namespace]);
  return (
    <ResourceListView<SecretSummary>
      icon={KeyRound}
      nounSingular="Secret"
      nounPlural="secrets"
      list={list}
      autoRefresh={false}
      searchPlaceholder="Filter secrets by name, namespace, type..."
      searchFields={secretSearchFields}
      filters={filters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={secretStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="Secret values are never shown in this view. Only name, namespace, type, key count, and age are listed."
      idPrefix="secrets"
      {...actions}
    />
  );
}
