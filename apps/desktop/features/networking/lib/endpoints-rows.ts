// How an Endpoints row reads: status, readiness pills, search fields and
// the texts of its address, target and port cells.

import type { EndpointAddress, EndpointsSummary } from '@/lib/engine-api';
import type { ResourceFilter, ResourceStatus, SearchField, Tone } from '@/features/resource-list';

type Port = NonNullable<EndpointsSummary['ports']>[number];

export function endpointsStatus(e: Pick<EndpointsSummary, 'status'>): ResourceStatus {
  if (e.status === 'Ready') return { label: 'Ready', variant: 'healthy' };
  if (e.status === 'Not Ready') return { label: 'Not Ready', variant: 'warning', pulse: true };
  return { label: 'Empty', variant: 'muted' };
}

export const endpointsFilters: readonly ResourceFilter<EndpointsSummary>[] = [
  { id: 'all', label: 'All' },
  { id: 'ready', label: 'Ready', matches: (e) => e.readyCount > 0 },
  { id: 'not-ready', label: 'Not Ready', warn: true, matches: (e) => e.notReadyCount > 0 },
  { id: 'empty', label: 'Empty', matches: (e) => e.readyCount === 0 && e.notReadyCount === 0 },
];

export function endpointsSearchFields(e: EndpointsSummary): SearchField[] {
  return [
    e.name,
    e.namespace,
    endpointsStatus(e).label,
    ...(e.addresses ?? []).map((a) =>
      [a.ip, a.hostname ?? '', a.nodeName ?? '', a.targetKind ?? '', a.targetName ?? ''].join(' '),
    ),
    ...(e.ports ?? []).map((p) => [p.name ?? '', p.port, p.protocol ?? ''].join(' ')),
  ];
}

export function readyTone(e: Pick<EndpointsSummary, 'readyCount' | 'notReadyCount'>): Tone {
  if (e.readyCount > 0) return 'good';
  return e.notReadyCount > 0 ? 'warn' : 'dim';
}

export const targetText = (a: EndpointAddress): string => `${a.targetKind || 'Pod'}/${a.targetName}`;

// The IP, then " → Kind/name" with a target and " on node" with a node.
export function addressTooltip(a: EndpointAddress): string {
  return `${a.ip}${a.targetName ? ` → ${targetText(a)}` : ''}${a.nodeName ? ` on ${a.nodeName}` : ''}`;
}

export const addressesTooltip = (addresses: readonly EndpointAddress[]): string =>
  addresses.map((a) => `${a.ip}${a.targetName ? ` → ${targetText(a)}` : ''}`).join('\n');

export const targetsOf = (e: EndpointsSummary): EndpointAddress[] => (e.addresses ?? []).filter((a) => a.targetName);

export const targetTooltip = (a: EndpointAddress): string => `${targetText(a)}${a.nodeName ? ` on ${a.nodeName}` : ''}`;

export const endpointPortText = (p: Port): string => `${p.name ? `${p.name}:` : ''}${p.port}/${p.protocol ?? ''}`;
