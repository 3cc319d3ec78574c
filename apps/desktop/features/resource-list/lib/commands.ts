// The kubectl texts the resource lists copy; every interpolated value is
// quoted for a POSIX shell, since object names may hold shell syntax.

import { shellCommand } from '@/lib/shell/quote';

// "kubectl describe <kind> <name>", with " -n <namespace>" for namespaced objects.
export function describeCommand(kind: string, name: string, namespace?: string): string {
  return namespace
    ? shellCommand('kubectl', 'describe', kind, name, '-n', namespace)
    : shellCommand('kubectl', 'describe', kind, name);
}

// "kubectl get <resources>", with " -n <namespace>" when given.
export function getCommand(resources: string, namespace?: string): string {
  return namespace
    ? shellCommand('kubectl', 'get', resources, '-n', namespace)
    : shellCommand('kubectl', 'get', resources);
}

// "+<n>" for the entries after the first `shown`.
export const moreText = (count: number, shown = 1): string => (count > shown ? `+${count - shown}` : '');

export const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;
