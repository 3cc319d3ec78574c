'use client';

// The Roles & Bindings screen: roles, cluster roles and their bindings in one
// list; cluster-scoped rows stay when a namespace is selected.

import { FileKey } from 'lucide-react';
import { useState } from 'react';
import {
  Chip,
  Dash,
  describeCommand,
  getCommand,
  ResourceListView,
  Tip,
  useListKind,
  useRowActions,
  type ResourceColumn,
  type Tint,
} from '@/features/resource-list';
import type { RBACResourceSummary } from '@/lib/engine-api';
import { kindedKey } from '@/stores/cluster/keyed-rows';
import { rbacFilters, rbacRecordStatus, rbacSearchFields, rbacStatus } from '../lib/access-rows';

const kindTint: Record<string, Tint> = {
  Role: 'sky',
  ClusterRole: 'indigo',
  RoleBinding: 'violet',
  ClusterRoleBinding: 'fuchsia',
};

const columns: ResourceColumn<RBACResourceSummary>[] = [
  {
    key: 'kind',
    label: 'Kind',
    sortValue: (r) => r.kind,
    render: (r) => <Chip tint={kindTint[r.kind] ?? 'neutral'}>{r.kind}</Chip>,
  },
  {
    key: 'roleRef',
    label: 'Role reference',
    sortValue: (r) => r.roleRef ?? '',
    render: (r) =>
      r.roleRef ? (
        <Tip content={r.roleRef}>
          <span className="truncate font-mono">{r.roleRef}</span>
        </Tip>
      ) : (
        <Dash />
      ),
  },
  {
    key: 'rules',
    label: 'Rules',
    sortValue: (r) => (r.rules ?? []).length,
    render: (r) => <span className="font-mono">{(r.rules ?? []).length}</span>,
  },
  {
    key: 'subjects',
    label: 'Subjects',
    sortValue: (r) => (r.subjects ?? []).length,
    render: (r) => <span className="font-mono">{(r.subjects ?? []).length}</span>,
  },
];

const describe = (r: RBACResourceSummary) => describeCommand(r.kind.toLowerCase(), r.name, r.namespace);
const codeCommand = (ns: string) => getCommand('roles,rolebindings', ns);
const kindOf = (r: RBACResourceSummary) => r.kind;

export function RbacView() {
  const list = useListKind('rbacResources');
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<RBACResourceSummary>({
    kind: kindOf,
    status: rbacRecordStatus,
    edit: 'resource',
    canDelete: true,
  });
  return (
    <ResourceListView<RBACResourceSummary>
      icon={FileKey}
      nounSingular="RBAC resource"
      nounPlural="RBAC resources"
      list={list}
      autoRefresh={false}
      includeClusterScoped
      searchPlaceholder="Filter RBAC by kind, name, role, subject..."
      searchFields={rbacSearchFields}
      filters={rbacFilters}
      filterCounts="all"
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getKey={kindedKey}
      getStatus={rbacStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="Roles and bindings define who can perform which actions in the cluster."
      idPrefix="rbac"
      {...actions}
    />
  );
}
