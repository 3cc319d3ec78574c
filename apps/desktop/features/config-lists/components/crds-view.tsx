'use client';

// The Custom Resources screen (cluster-scoped): scope pills, group, kind and served versions.

import { Puzzle } from 'lucide-react';
import { Dash, ListScreen, type ListScreenSpec, type ResourceColumn, Tip } from '@/features/resource-list';
import type { CRDSummary } from '@/lib/engine-api';
import { crdFilters, crdSearchFields, crdStatus, servedVersions } from '../lib/access-rows';

const columns: ResourceColumn<CRDSummary>[] = [
  {
    key: 'group',
    label: 'Group',
    sortValue: (c) => c.group,
    render: (c) => <span className="font-mono">{c.group}</span>,
  },
  { key: 'kind', label: 'Kind', sortValue: (c) => c.kind, render: (c) => <span className="font-mono">{c.kind}</span> },
  {
    key: 'versions',
    label: 'Versions',
    render: (c) => {
      const served = servedVersions(c);
      if (served.length === 0) return <Dash />;
      return (
        <Tip content={(c.versions ?? []).map((v) => v.name).join(', ')}>
          <span className="font-mono">{served.join(', ')}</span>
        </Tip>
      );
    },
  },
];

const screen: ListScreenSpec<'crds'> = {
  listKind: 'crds',
  actions: {
    kind: 'CustomResourceDefinition',
    status: (c: CRDSummary) => c.scope,
    edit: 'resource',
    canDelete: true,
    createKind: 'CustomResourceDefinition',
  },
  kubectl: { describe: 'crd', get: 'crds' },
  icon: Puzzle,
  nounSingular: 'CRD',
  nounPlural: 'CRDs',
  clusterScoped: true,
  searchPlaceholder: 'Filter CRDs by group, kind, plural, scope...',
  searchFields: crdSearchFields,
  filters: crdFilters,
  columns,
  getStatus: crdStatus,
  emptyDescription: 'CustomResourceDefinitions extend Kubernetes with additional API resources.',
  idPrefix: 'crds',
};

export const CrdsView = () => <ListScreen {...screen} />;
