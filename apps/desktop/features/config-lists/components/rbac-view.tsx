'use client';

// The Roles & Bindings screen: roles, cluster roles and their bindings in one
// list; cluster-scoped rows stay when a namespace is selected.

import { FileKey } from 'lucide-react';
import {
  Chip,
  Dash,
  ListScreen,
  type ListScreenSpec,
  type ResourceColumn,
  type Tint,
  Tip,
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

const screen: ListScreenSpec<'rbacResources'> = {
  listKind: 'rbacResources',
  actions: {
    kind: (r: RBACResourceSummary) => r.kind,
    status: rbacRecordStatus,
    edit: 'resource',
    canDelete: true,
  },
  kubectl: { describe: (r) => r.kind.toLowerCase(), get: 'roles,rolebindings' },
  icon: FileKey,
  nounSingular: 'RBAC resource',
  nounPlural: 'RBAC resources',
  includeClusterScoped: true,
  searchPlaceholder: 'Filter RBAC by kind, name, role, subject...',
  searchFields: rbacSearchFields,
  filters: rbacFilters,
  filterCounts: 'all',
  columns,
  getKey: kindedKey,
  getStatus: rbacStatus,
  emptyDescription: 'Roles and bindings define who can perform which actions in the cluster.',
  idPrefix: 'rbac',
};

export const RbacView = () => <ListScreen {...screen} />;
