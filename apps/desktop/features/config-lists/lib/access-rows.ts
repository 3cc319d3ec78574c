// How ServiceAccount, RBAC and CustomResourceDefinition rows read in their lists.

import type { ResourceFilter, ResourceStatus, SearchField } from '@/features/resource-list';
import type { CRDSummary, RBACResourceSummary, ServiceAccountSummary } from '@/lib/engine-api';

export const automountOn = (a: Pick<ServiceAccountSummary, 'automount'>): boolean => a.automount !== false;

export const serviceAccountStatus = (a: Pick<ServiceAccountSummary, 'automount'>): ResourceStatus =>
  automountOn(a) ? { label: 'Automount on', variant: 'healthy' } : { label: 'Automount off', variant: 'muted' };

export const serviceAccountFilters: readonly ResourceFilter<ServiceAccountSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'on', label: 'Automount on', matches: automountOn },
  { id: 'off', label: 'Automount off', matches: (a) => !automountOn(a) },
];

export const serviceAccountSearchFields = (a: ServiceAccountSummary): SearchField[] => [
  a.name,
  a.namespace,
  ...(a.secretNames ?? []),
  ...(a.imagePullSecretNames ?? []),
];

export const RBAC_KINDS = ['Role', 'ClusterRole', 'RoleBinding', 'ClusterRoleBinding'] as const;

export const rbacStatus = (r: Pick<RBACResourceSummary, 'kind'>): ResourceStatus =>
  r.kind === 'Role' || r.kind === 'ClusterRole'
    ? { label: 'Role', variant: 'muted' }
    : { label: 'Binding', variant: 'pending' };

// The inspector's status: any binding kind reads as "Binding".
export const rbacRecordStatus = (r: Pick<RBACResourceSummary, 'kind'>): string =>
  r.kind.includes('Binding') ? 'Binding' : 'Role';

export const rbacFilters: readonly ResourceFilter<RBACResourceSummary>[] = [
  { id: 'all', label: 'All' },
  ...RBAC_KINDS.map((kind) => ({ id: kind, label: kind, matches: (r: RBACResourceSummary) => r.kind === kind })),
];

const words = (list: readonly string[] | null | undefined) => (list ?? []).join(' ');

export const rbacSearchFields = (r: RBACResourceSummary): SearchField[] => [
  r.name,
  r.namespace,
  r.kind,
  r.roleRef,
  ...(r.rules ?? []).map((rule) =>
    [
      words(rule.verbs),
      words(rule.apiGroups),
      words(rule.resources),
      words(rule.resourceNames),
      words(rule.nonResourceURLs),
    ].join(' '),
  ),
  ...(r.subjects ?? []).map((s) => [s.kind ?? '', s.name ?? '', s.namespace ?? ''].join(' ')),
];

export const crdStatus = (c: Pick<CRDSummary, 'scope'>): ResourceStatus =>
  c.scope.toLowerCase() === 'cluster'
    ? { label: 'Cluster', variant: 'muted' }
    : { label: 'Namespaced', variant: 'pending' };

export const crdFilters: readonly ResourceFilter<CRDSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'Namespaced', label: 'Namespaced', matches: (c) => c.scope === 'Namespaced' },
  { id: 'Cluster', label: 'Cluster', matches: (c) => c.scope === 'Cluster' },
];

export const crdSearchFields = (c: CRDSummary): SearchField[] => [
  c.name,
  c.group,
  c.kind,
  c.plural,
  c.scope,
  ...(c.versions ?? []).map((v) => v.name),
];

export const servedVersions = (c: CRDSummary): string[] =>
  (c.versions ?? []).filter((v) => v.served !== false).map((v) => v.name);
