'use client';

// The Custom Resources screen (cluster-scoped): scope pills, group, kind and served versions.

import { Puzzle } from 'lucide-react';
import { useState } from 'react';
import {
  Dash,
  describeCommand,
  getCommand,
  ResourceListView,
  Tip,
  useListKind,
  useRowActions,
  type ResourceColumn,
} from '@/features/resource-list';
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

const describe = (c: CRDSummary) => describeCommand('crd', c.name);
const codeCommand = () => getCommand('crds');
const recordStatus = (c: CRDSummary) => c.scope;

export function CrdsView() {
  const list = useListKind('crds');
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<CRDSummary>({
    kind: 'CustomResourceDefinition',
    status: recordStatus,
    edit: 'resource',
    canDelete: true,
    createKind: 'CustomResourceDefinition',
  });
  return (
    <ResourceListView<CRDSummary>
      icon={Puzzle}
      nounSingular="CRD"
      nounPlural="CRDs"
      list={list}
      autoRefresh={false}
      clusterScoped
      searchPlaceholder="Filter CRDs by group, kind, plural, scope..."
      searchFields={crdSearchFields}
      filters={crdFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={crdStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="CustomResourceDefinitions extend Kubernetes with additional API resources."
      idPrefix="crds"
      {...actions}
    />
  );
}
