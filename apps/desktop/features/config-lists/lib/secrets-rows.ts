// How a Secret row reads in its list: type labels and tints, and one pill
// per type present, the most common first.

import type { ResourceFilter, ResourceStatus, SearchField, Tint } from '@/features/resource-list';
import { compareText } from '@/features/list-frame';
import type { SecretSummary } from '@/lib/engine-api';

export const secretType = (s: Pick<SecretSummary, 'type'>): string => s.type || 'Opaque';

const known: Record<string, { label: string; tint: Tint }> = {
  Opaque: { label: 'Opaque', tint: 'neutral' },
  'kubernetes.io/tls': { label: 'TLS', tint: 'violet' },
  'kubernetes.io/dockerconfigjson': { label: 'Docker config', tint: 'amber' },
  'kubernetes.io/dockercfg': { label: 'Docker config', tint: 'amber' },
  'kubernetes.io/service-account-token': { label: 'SA token', tint: 'sky' },
  'kubernetes.io/basic-auth': { label: 'Basic auth', tint: 'green' },
  'kubernetes.io/ssh-auth': { label: 'SSH auth', tint: 'green' },
  'bootstrap.kubernetes.io/token': { label: 'Bootstrap', tint: 'sky' },
  'helm.sh/release.v1': { label: 'Helm release', tint: 'fuchsia' },
};

export function secretTypeLabel(type: string): { label: string; tint: Tint } {
  const entry = known[type];
  if (entry) return entry;
  const tail = type.slice(type.lastIndexOf('/') + 1);
  return { label: tail.length > 18 ? `${tail.slice(0, 16)}…` : tail, tint: 'neutral' };
}

export const secretStatus = (s: Pick<SecretSummary, 'immutable'>): ResourceStatus =>
  s.immutable ? { label: 'Immutable', variant: 'warning' } : { label: 'Active', variant: 'healthy' };

export const secretSearchFields = (s: SecretSummary): SearchField[] => [s.name, s.namespace, s.type, ...(s.keys ?? [])];

// "All", then one pill per type among `counts` (type to rows in scope).
export function secretFilters(counts: ReadonlyMap<string, number>): ResourceFilter<SecretSummary>[] {
  const types = [...counts].sort((a, b) => b[1] - a[1] || compareText(a[0], b[0])).map(([type]) => type);
  return [
    { id: 'all', label: 'All' },
    ...types.map((type) => ({
      id: type,
      label: secretTypeLabel(type).label,
      matches: (s: SecretSummary) => secretType(s) === type,
    })),
  ];
}
