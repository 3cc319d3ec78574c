// The kubectl texts the resource lists copy, for the context the list shows;
// every interpolated value is quoted for a POSIX shell, since object names
// may hold shell syntax.

import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';

// "kubectl describe <kind> <name>", with " -n <namespace>" for namespaced objects.
export function describeCommand(at: KubectlTarget, kind: string, name: string, namespace?: string): string {
  return namespace
    ? kubectlCommand(at, 'describe', kind, name, '-n', namespace)
    : kubectlCommand(at, 'describe', kind, name);
}

// "kubectl get <resources>", with " -n <namespace>" when given.
export function getCommand(at: KubectlTarget, resources: string, namespace?: string): string {
  return namespace ? kubectlCommand(at, 'get', resources, '-n', namespace) : kubectlCommand(at, 'get', resources);
}

// "+<n>" for the entries after the first `shown`.
export const moreText = (count: number, shown = 1): string => (count > shown ? `+${count - shown}` : '');

export const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;
