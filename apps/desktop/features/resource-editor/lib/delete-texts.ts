import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';
import type { ResourceRef } from '@/lib/resources/resource-kinds';

// Rows of cluster-scoped kinds carry this text in place of a namespace.
const CLUSTER_SCOPE = 'Cluster Scope';

const shownNamespace = (ref: ResourceRef): string | null =>
  ref.namespace && ref.namespace !== CLUSTER_SCOPE ? ref.namespace : null;

export function deleteQuestion(ref: ResourceRef): string {
  const namespace = shownNamespace(ref);
  return namespace ? `Delete ${ref.name} in namespace ${namespace}?` : `Delete ${ref.name}?`;
}

// The equivalent command, every value quoted for a POSIX shell.
export function deleteCommand(at: KubectlTarget, ref: ResourceRef): string {
  const namespace = shownNamespace(ref);
  const words = ['delete', ref.kind.toLowerCase(), ref.name];
  return kubectlCommand(at, ...(namespace ? [...words, '-n', namespace] : words));
}

// Exact match after trimming: a name typed in another case is another name.
export const deleteConfirmed = (typed: string, ref: ResourceRef): boolean => typed.trim() === ref.name;
