import type { ContextEntry } from '@/stores/cluster-store';

const providerBadges: Record<string, { text: string; tone: string }> = {
  kind: { text: 'Kind', tone: 'bg-purple-500/15 text-purple-500' },
  eks: { text: 'EKS', tone: 'bg-amber-500/15 text-amber-500' },
  gke: { text: 'GKE', tone: 'bg-blue-500/15 text-blue-500' },
  aks: { text: 'AKS', tone: 'bg-cyan-500/15 text-cyan-500' },
  minikube: { text: 'Minikube', tone: 'bg-emerald-500/15 text-emerald-500' },
};
const neutralBadge = { text: 'K8s', tone: 'bg-surface-active text-muted' };

export const providerBadge = (provider: string | undefined) => (provider && providerBadges[provider]) || neutralBadge;

const systemWords = ['cilium', 'longhorn', 'metallb', 'traefik', 'velero', 'vault', 'cert-manager'];

// Namespaces the platform and its add-ons own.
export function isSystemNamespace(name: string): boolean {
  if (name === 'all') return false;
  const lower = name.toLowerCase();
  return lower.startsWith('kube-') || lower.endsWith('-system') || systemWords.some((w) => lower.includes(w));
}

export type NamespaceCategory = 'all' | 'workloads' | 'system';

export function filterNamespaces(names: readonly string[], category: NamespaceCategory, search: string): string[] {
  const needle = search.toLowerCase();
  return names.filter((name) => {
    if (category === 'workloads' && isSystemNamespace(name)) return false;
    if (category === 'system' && !isSystemNamespace(name)) return false;
    return needle.trim() === '' || name.toLowerCase().includes(needle);
  });
}

// The namespaces among the choices: "all" is a choice, not a namespace.
export function namespaceCounts(names: readonly string[]) {
  const real = names.filter((n) => n !== 'all');
  const system = real.filter(isSystemNamespace).length;
  return { all: real.length, apps: real.length - system, system };
}

// Pods per namespace of the pods in the store; "all" counts every one.
export function podCountsByNamespace(pods: Iterable<{ namespace: string }>): Map<string, number> {
  const counts = new Map<string, number>();
  let total = 0;
  for (const pod of pods) {
    total += 1;
    counts.set(pod.namespace, (counts.get(pod.namespace) ?? 0) + 1);
  }
  counts.set('all', total);
  return counts;
}

export function filterContexts(entries: readonly ContextEntry[], search: string): ContextEntry[] {
  const needle = search.toLowerCase();
  if (!needle) return [...entries];
  return entries.filter((e) => e.name.toLowerCase().includes(needle) || e.server.toLowerCase().includes(needle));
}

// With no context at all there is nothing a search could have missed.
export const emptyListText = (configured: number): string =>
  configured === 0 ? 'No clusters configured yet.' : 'No matching clusters found.';
