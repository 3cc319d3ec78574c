// How a Service row reads in the Services list: status, type filters,
// search fields and the texts of its cells.

import type { ServicePort, ServiceSummary } from '@/lib/engine-api';
import type { ResourceFilter, ResourceStatus, SearchField, Tone } from '@/features/resource-list';

export const SERVICE_TYPES = ['ClusterIP', 'NodePort', 'LoadBalancer', 'ExternalName'] as const;

export function serviceStatus(s: Pick<ServiceSummary, 'status'>): ResourceStatus {
  if (s.status === 'Pending') return { label: 'Pending', variant: 'warning', pulse: true };
  if (s.status === 'No Endpoints') return { label: 'No Endpoints', variant: 'warning' };
  if (s.status === 'Terminating') return { label: 'Terminating', variant: 'muted' };
  return { label: 'Active', variant: 'healthy' };
}

export const serviceFilters: readonly ResourceFilter<ServiceSummary>[] = [
  { id: 'all', label: 'All' },
  ...SERVICE_TYPES.map((type) => ({ id: type, label: type, matches: (s: ServiceSummary) => s.type === type })),
];

const portWords = (p: ServicePort) =>
  [p.name ?? '', p.port ?? '', p.protocol ?? '', p.targetPort ?? '', p.nodePort ?? ''].join(' ');

export function serviceSearchFields(s: ServiceSummary): SearchField[] {
  return [
    s.name,
    s.namespace,
    serviceStatus(s).label,
    s.type,
    s.clusterIP,
    ...(s.externalIPs ?? []),
    ...(s.loadBalancerIPs ?? []),
    s.externalName,
    ...(s.ports ?? []).map(portWords),
    s.selector,
  ];
}

export const isHeadless = (s: Pick<ServiceSummary, 'clusterIP' | 'clusterIPs'>): boolean =>
  s.clusterIP === 'None' || (s.clusterIPs ?? []).includes('None');

export const portText = (p: ServicePort): string =>
  `${p.port}/${p.protocol ?? ''}${(p.nodePort ?? 0) > 0 ? `:${p.nodePort}` : ''}`;

export function portTooltip(p: ServicePort): string {
  let text = `${p.name ? `${p.name} ` : ''}${p.port}/${p.protocol ?? ''}`;
  if (p.targetPort && p.targetPort !== '0') text += ` to ${p.targetPort}`;
  if ((p.nodePort ?? 0) > 0) text += `, nodePort ${p.nodePort}`;
  return text;
}

// "app.kubernetes.io/name=web" reads as "name=web".
export const shortSelectorEntry = (key: string, value: string): string =>
  `${key.slice(key.lastIndexOf('/') + 1)}=${value}`;

export const selectorText = (selector: Record<string, string>): string =>
  Object.entries(selector)
    .map(([k, v]) => `${k}=${v}`)
    .join(', ');

export function endpointsTone(ready: number, total: number): Tone {
  if (ready > 0) return 'good';
  return total > 0 ? 'warn' : 'dim';
}
