'use client';

// The Secrets screen: one pill per secret type present, type and key count.
// The list never carries values.

import { KeyRound } from 'lucide-react';
import { namespaceScope } from '@/features/list-frame';
import { Chip, ListScreen, type ListScreenSpec, type ResourceColumn, Tip } from '@/features/resource-list';
import type { SecretSummary } from '@/lib/engine-api';
import { secretFilters, secretSearchFields, secretStatus, secretType, secretTypeLabel } from '../lib/secrets-rows';

const columns: ResourceColumn<SecretSummary>[] = [
  {
    key: 'type',
    label: 'Type',
    priority: 2,
    width: 140,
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
    width: 48,
    sortValue: (s) => s.dataKeyCount,
    render: (s) => <span className="font-mono">{s.dataKeyCount}</span>,
  },
];

// The pills follow the types present in the namespace shown.
const pillsFor = (rows: Iterable<SecretSummary>, namespace: string) => {
  const inScope = namespaceScope(namespace);
  const counts = new Map<string, number>();
  for (const s of rows) {
    if (!inScope(s.namespace)) continue;
    counts.set(secretType(s), (counts.get(secretType(s)) ?? 0) + 1);
  }
  return secretFilters(counts);
};

const screen: ListScreenSpec<'secrets'> = {
  listKind: 'secrets',
  actions: { kind: 'Secret', status: (s) => secretStatus(s).label, edit: 'inspector' },
  kubectl: { describe: 'secret', get: 'secrets' },
  icon: KeyRound,
  nounSingular: 'Secret',
  nounPlural: 'secrets',
  searchPlaceholder: 'Filter secrets by name, namespace, type...',
  searchFields: secretSearchFields,
  filters: pillsFor,
  columns,
  getStatus: secretStatus,
  emptyDescription:
    'Secret values are never shown in this view. Only name, namespace, type, key count, and age are listed.',
  idPrefix: 'secrets',
};

export const SecretsView = () => <ListScreen {...screen} />;
