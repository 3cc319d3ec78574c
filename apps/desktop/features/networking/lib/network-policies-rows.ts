// How a NetworkPolicy row reads: status, direction pills, search fields and
// the texts of its selector and rule cells.

import type { NetworkPolicySummary } from '@/lib/engine-api';
import type { ResourceFilter, ResourceStatus, SearchField } from '@/features/resource-list';

const typesOf = (p: Pick<NetworkPolicySummary, 'policyTypes'>) => p.policyTypes ?? [];

export function policyStatus(p: Pick<NetworkPolicySummary, 'status' | 'policyTypes'>): ResourceStatus {
  return { label: p.status, variant: typesOf(p).length > 1 ? 'active' : 'muted' };
}

const has = (p: NetworkPolicySummary, type: string) => typesOf(p).includes(type);

export const policyFilters: readonly ResourceFilter<NetworkPolicySummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'ingress', label: 'Ingress', matches: (p) => has(p, 'Ingress') },
  { id: 'egress', label: 'Egress', matches: (p) => has(p, 'Egress') },
  { id: 'both', label: 'Both', matches: (p) => has(p, 'Ingress') && has(p, 'Egress') },
];

export const policySearchFields = (p: NetworkPolicySummary): SearchField[] => [
  p.name,
  p.namespace,
  p.status,
  p.podSelector,
  ...(p.ingress ?? []),
  ...(p.egress ?? []),
];

// "app.kubernetes.io/name=web,tier" reads as "name=web,tier".
export function shortPodSelector(selector: string): string {
  return selector
    .split(',')
    .map((part) => {
      const at = part.indexOf('=');
      if (at < 0) return part.trim();
      const key = part.slice(0, at).trim();
      return `${key.slice(key.lastIndexOf('/') + 1)}=${part.slice(at + 1)}`;
    })
    .join(',');
}

export const typesText = (p: NetworkPolicySummary, separator: string): string => typesOf(p).join(separator);

export interface RulesCell {
  // The text shown when there are no rules; otherwise the first rule.
  text: string;
  more: number;
  tooltip: string;
  empty: boolean;
}

export function rulesCell(p: NetworkPolicySummary, direction: 'Ingress' | 'Egress'): RulesCell {
  const rules = (direction === 'Ingress' ? p.ingress : p.egress) ?? [];
  if (rules.length === 0) {
    const text = has(p, direction) ? `deny all ${direction.toLowerCase()}` : 'not evaluated';
    return { text, more: 0, tooltip: '', empty: true };
  }
  return { text: rules[0]!, more: rules.length - 1, tooltip: rules.join('\n'), empty: false };
}
