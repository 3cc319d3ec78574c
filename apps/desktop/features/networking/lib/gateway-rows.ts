// How a Gateway API row reads: status, kind pills, search fields, its key and
// namespace value, and the rules/listeners text.

import type { GatewayResourceSummary } from '@/lib/engine-api';
import type { ResourceFilter, ResourceStatus, SearchField } from '@/features/resource-list';
import { plural } from '@/features/resource-list/lib/commands';

export const GATEWAY_KINDS = ['GatewayClass', 'Gateway', 'HTTPRoute', 'GRPCRoute'] as const;
export const CLUSTER_SCOPE = 'Cluster Scope';

export function gatewayStatus(g: Pick<GatewayResourceSummary, 'status'>): ResourceStatus {
  const label = g.status;
  if (label === 'Programmed' || label === 'Accepted') return { label, variant: 'healthy' };
  if (label === 'Not Accepted' || label === 'Not Programmed') return { label, variant: 'critical', pulse: true };
  if (label === 'Unknown') return { label, variant: 'muted' };
  return { label, variant: 'warning', pulse: true };
}

export const gatewayFilters: readonly ResourceFilter<GatewayResourceSummary>[] = [
  { id: 'all', label: 'All' },
  ...GATEWAY_KINDS.map((kind) => ({ id: kind, label: kind, matches: (g: GatewayResourceSummary) => g.kind === kind })),
];

// Rows without a namespace are listed only under "all".
export const gatewayNamespace = (g: GatewayResourceSummary): string => g.namespace || CLUSTER_SCOPE;

export const gatewaySearchFields = (g: GatewayResourceSummary): SearchField[] => [
  g.kind,
  g.name,
  g.namespace,
  g.class,
  g.status,
  ...(g.hosts ?? []),
  ...(g.addresses ?? []),
];

export const rulesSortValue = (g: GatewayResourceSummary): number => g.ruleCount || g.listenerCount || 0;

export function rulesText(g: GatewayResourceSummary): string {
  if (g.kind === 'GatewayClass') return '—';
  if (g.kind === 'Gateway') return plural(g.listenerCount ?? 0, 'listener');
  return plural(g.ruleCount ?? 0, 'rule');
}
