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

// The namespace param of the overview and the plain selections: "" for all.
export const namespaceParam = (namespace: string): string => (namespace === 'all' ? '' : namespace);

export const messageOf = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
