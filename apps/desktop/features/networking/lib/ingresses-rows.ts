// How an Ingress row reads: status, readiness pills, search fields and the
// texts of its hosts, TLS, address and path cells.

import type { IngressPathSummary, IngressSummary, IngressTLSSummary } from '@/lib/engine-api';
import type { ResourceFilter, ResourceStatus, SearchField, Tint } from '@/features/resource-list';

export function ingressStatus(i: Pick<IngressSummary, 'status'>): ResourceStatus {
  if (i.status === 'Ready') return { label: 'Ready', variant: 'healthy' };
  if (i.status === 'Terminating') return { label: 'Terminating', variant: 'muted' };
  return { label: 'Pending', variant: 'warning', pulse: true };
}

export const ingressFilters: readonly ResourceFilter<IngressSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'ready', label: 'Ready', matches: (i) => i.status.toLowerCase() === 'ready' },
  { id: 'pending', label: 'Pending', warn: true, matches: (i) => i.status.toLowerCase() === 'pending' },
];

export const ingressSearchFields = (i: IngressSummary): SearchField[] => [
  i.name,
  i.namespace,
  i.className,
  i.status,
  ...(i.hosts ?? []),
  ...(i.addresses ?? []),
  ...(i.paths ?? []).map((p) => [p.host ?? '', p.path ?? '', p.serviceName ?? '', p.servicePort ?? ''].join(' ')),
  ...(i.tls ?? []).map((t) => [t.secretName ?? '', ...(t.hosts ?? [])].join(' ')),
];

export const tlsTint = (status: string | undefined): Tint => {
  if (status === 'Valid') return 'green';
  if (status === 'Expiring') return 'amber';
  if (status === 'Expired' || status === 'Invalid' || status === 'Unreadable') return 'rose';
  return 'neutral';
};

// The chip text of one TLS entry: its status and its secret (or host count).
export function tlsChipText(t: IngressTLSSummary): { status: string; subject: string } {
  return { status: t.status || 'TLS', subject: t.secretName || `${(t.hosts ?? []).length} hosts` };
}

export function tlsTooltip(entries: readonly IngressTLSSummary[]): string {
  return entries
    .map((t) => {
      let line = `${t.status || 'TLS'}: ${t.secretName || (t.hosts ?? []).join(', ')}`;
      if (t.notAfter) line += ` (expires ${t.notAfter})`;
      if (t.issuer) line += `\nissuer: ${t.issuer}`;
      if (t.dnsNames && t.dnsNames.length > 0) line += `\ndns: ${t.dnsNames.join(', ')}`;
      return line;
    })
    .join('\n');
}

export const pathText = (p: IngressPathSummary): string =>
  `${p.path ?? ''} → ${p.serviceName || '?'}:${p.servicePort || '?'}`;

export const pathsTooltip = (paths: readonly IngressPathSummary[]): string =>
  paths.map((p) => `${p.host || '*'}${pathText(p)}`).join('\n');

export function addressesText(addresses: readonly string[]): string {
  const shown = addresses.slice(0, 2).join(', ');
  return addresses.length > 2 ? `${shown} +${addresses.length - 2}` : shown;
}
