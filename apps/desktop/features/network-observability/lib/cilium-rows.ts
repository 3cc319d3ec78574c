// The Cilium tables' cells and the search over their rows.

import type { StatusVariant } from '@/components/ui/status-badge';
import type { CiliumEndpointSummary, CiliumPolicySummary, HubbleFlow } from '@/lib/engine-api';

const haystack = (...parts: Array<string | undefined>) =>
  parts
    .map((p) => p ?? '')
    .join(' ')
    .toLowerCase();

// The rows holding the trimmed, lowered search text.
export function matching<T>(rows: readonly T[], search: string, fields: (row: T) => string): readonly T[] {
  const needle = search.trim().toLowerCase();
  return needle ? rows.filter((row) => fields(row).includes(needle)) : rows;
}

export const policyFields = (p: CiliumPolicySummary) => haystack(p.name, p.namespace, p.endpointSelector, p.status);
export const endpointFields = (e: CiliumEndpointSummary) =>
  haystack(e.name, e.namespace, e.podName, e.ipv4, e.ipv6, e.state);
export const flowFields = (f: HubbleFlow) =>
  haystack(f.summary, f.verdict, f.sourcePod, f.destinationPod, f.sourceNamespace, f.destinationNamespace);

export const enforcingVariant = (text: string | undefined): StatusVariant =>
  text === 'Enforcing' ? 'healthy' : 'muted';

export function endpointState(state: string | undefined): { label: string; variant: StatusVariant } {
  if (!state) return { label: 'unknown', variant: 'muted' };
  return { label: state, variant: state === 'ready' ? 'healthy' : 'warning' };
}

export const identityText = (id: number | undefined): string => (id ? String(id) : '—');

export function verdictBadge(verdict: string | undefined): { label: string; variant: StatusVariant } {
  const v = verdict ?? '';
  const variant: StatusVariant = v.includes('FORWARDED') ? 'healthy' : v.includes('DROPPED') ? 'critical' : 'muted';
  return { label: v || 'UNKNOWN', variant };
}

export function flowEnd(namespace: string | undefined, pod: string | undefined, ip: string | undefined): string {
  const end = pod || ip;
  if (!end) return '—';
  return namespace ? `${namespace}/${end}` : end;
}

export function l4Text(f: HubbleFlow): string {
  if (!f.protocol) return '—';
  return `${f.protocol}/${f.destinationPort || f.sourcePort || '?'}`;
}

export const flowSummary = (f: HubbleFlow): string => `${f.summary ?? ''}${f.dropReason ? ` (${f.dropReason})` : ''}`;
