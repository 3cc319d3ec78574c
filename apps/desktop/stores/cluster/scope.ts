// Which namespace a namespaced list asks the engine for.

import type { ClusterState } from './state';

// Cluster admins fetch every namespace once and views narrow the rows; a
// namespace-scoped user fetches the selected namespace, or the context's
// default one while "all" is selected.
export function scopedNamespace(
  state: Pick<ClusterState, 'rbacMode' | 'availableContexts'>,
  contextName: string,
  namespace: string,
): string {
  if (state.rbacMode !== 'namespace-scoped') return '';
  if (namespace !== 'all') return namespace;
  const entry = state.availableContexts.find((c) => c.name === contextName);
  return entry?.namespace || 'default';
}

// A namespaced list a namespace-scoped identity reads while "all" is
// selected shows one namespace only: which one, and why, in the server's
// words where it refused to list the namespaces.
export interface NarrowedScope {
  namespace: string;
  reason: string;
}

export function narrowedScope(
  state: Pick<ClusterState, 'rbacMode' | 'availableContexts' | 'namespacesRefusal' | 'diagnosticResult'>,
  contextName: string,
  namespace: string,
): NarrowedScope | null {
  if (state.rbacMode !== 'namespace-scoped' || namespace !== 'all') return null;
  return {
    namespace: scopedNamespace(state, contextName, namespace),
    reason:
      state.namespacesRefusal ||
      state.diagnosticResult?.stages.rbac?.message ||
      'the identity holds namespace-scoped permissions only',
  };
}

// Why a list shows one namespace, and what the list frame says of it.
export const narrowedReason = (n: NarrowedScope): string => `This identity may not list all namespaces (${n.reason}).`;
export const narrowedText = (n: NarrowedScope): string =>
  `Showing namespace "${n.namespace}" only: ${narrowedReason(n).replace(/^T/, 't')}`;

// The namespace param of the overview and the plain selections: "" for all.
export const namespaceParam = (namespace: string): string => (namespace === 'all' ? '' : namespace);

// The namespace a read of the selection asks for ("" for all): the
// identity's own one while "all" is selected by an identity that may not
// list all namespaces, as the lists read it.
export const selectionParam = (
  state: Parameters<typeof narrowedScope>[0],
  contextName: string,
  namespace: string,
): string => narrowedScope(state, contextName, namespace)?.namespace ?? namespaceParam(namespace);

export const messageOf = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
