// The start form's rules: which names and namespaces it offers, when it may
// start, and the request it sends.

import type { PortForwardSession } from '@/lib/engine-api';
import type { PortForwardStart } from '@/stores/cluster-store';

export type TargetKind = 'service' | 'pod';

export interface FormState {
  kind: TargetKind;
  namespace: string;
  name: string;
  remotePort: string;
  localPort: string;
  starting: boolean;
}

// The namespace the form opens on: the one selected, else the identity's
// own when it may read only that one, else "default".
export const formNamespace = (selected: string, own?: string): string =>
  selected !== 'all' ? selected : (own ?? 'default');

// A port field's number; 0 (the engine chooses) when empty or not a number.
export function portNumber(text: string): number {
  const value = Number.parseInt(text.trim(), 10);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export function canStart(form: FormState): boolean {
  if (form.starting || form.name.trim() === '') return false;
  return form.kind === 'service' || portNumber(form.remotePort) > 0;
}

export function startRequest(form: FormState): PortForwardStart | null {
  if (!canStart({ ...form, starting: false })) return null;
  return {
    namespace: form.namespace,
    targetKind: form.kind,
    targetName: form.name.trim(),
    remotePort: portNumber(form.remotePort),
    localPort: portNumber(form.localPort),
  };
}

export function namespaceChoices(available: readonly string[], current: string): string[] {
  const names = available.filter((ns) => ns !== 'all');
  return names.includes(current) ? names : [current, ...names];
}

export function targetNames(rows: Iterable<{ name: string; namespace?: string }>, namespace: string): string[] {
  const names: string[] = [];
  for (const row of rows) if (row.namespace === namespace) names.push(row.name);
  return names;
}

// The service's first port, when it names one above 0.
export function firstServicePort(service: Record<string, unknown> | undefined): string {
  const ports = Array.isArray(service?.ports) ? (service.ports as Array<{ port?: unknown }>) : [];
  const port = ports[0]?.port;
  return typeof port === 'number' && port > 0 ? String(port) : '';
}

export function targetPlaceholder(kind: TargetKind, loading: boolean, count: number, namespace: string): string {
  if (loading) return 'Loading...';
  if (count === 0) return kind === 'service' ? `No services in ${namespace}` : `No pods in ${namespace}`;
  return kind === 'service' ? 'Select a service' : 'Select a pod';
}

export interface SessionTotals {
  active: number;
  live: number;
  total: number;
}

export function sessionTotals(sessions: readonly PortForwardSession[]): SessionTotals {
  let active = 0;
  let live = 0;
  let total = 0;
  for (const s of sessions) {
    if (s.status === 'active') active += 1;
    live += s.activeConnections || 0;
    total += s.totalConnections || 0;
  }
  return { active, live, total };
}
