// What the connection diagnosis found the identity may do, from its RBAC
// stage: cluster admin (every verb on every resource of every group), a
// reader of the whole cluster that is not admin (it may list namespaces, as
// the "view" role may), one bound in namespaces only, or not verified (the
// reviews failed, or no diagnosis has answered).

import type { DiagnosticStage } from '@/lib/engine-api';

export type AccessLevel = 'cluster-admin' | 'cluster-wide' | 'namespace-scoped' | 'unverified';

export function accessLevelOf(rbac: DiagnosticStage | undefined): AccessLevel {
  const details = rbac?.details ?? {};
  if (details.clusterAdmin === true) return 'cluster-admin';
  if (details.listNamespaces === true) return 'cluster-wide';
  if (details.listNamespaces === false) return 'namespace-scoped';
  return 'unverified';
}

// The status bar's words for each level.
export const accessTexts: Record<AccessLevel, { label: string; title: string }> = {
  'cluster-admin': { label: 'ClusterAdmin', title: 'RBAC: ClusterAdmin access active (Full privileges)' },
  'cluster-wide': {
    label: 'Cluster-wide',
    title: 'RBAC: Not cluster-admin; namespaces may be listed cluster-wide',
  },
  'namespace-scoped': { label: 'Scoped', title: 'RBAC: Namespace-scoped permissions active' },
  unverified: { label: 'Unverified', title: 'RBAC: Permissions not verified yet (no access review answered)' },
};
