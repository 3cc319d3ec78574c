// What the status bar says of the running port forwards. A session outlives
// a switch of context, so each names the context it reaches.

import type { PortForwardSession } from '@/lib/engine-api';

export const activeForwards = (sessions: readonly PortForwardSession[]) =>
  sessions.filter((s) => s.status === 'active');

// One session in full, for the tooltip.
export const forwardLine = (s: PortForwardSession): string =>
  `${s.address}:${s.localPort} → ${s.targetKind}/${s.targetName}:${s.remotePort} in ${s.namespace} · context ${s.contextName}`;

// The text in the bar: the one session, or the count with every context and
// its share, in the order the sessions list them.
export function forwardsSummary(active: readonly PortForwardSession[]): string {
  if (active.length === 0) return '';
  if (active.length === 1) {
    const [s] = active;
    return `:${s!.localPort} → ${s!.targetName} · ${s!.contextName}`;
  }
  const perContext = new Map<string, number>();
  for (const s of active) perContext.set(s.contextName, (perContext.get(s.contextName) ?? 0) + 1);
  const contexts =
    perContext.size === 1 ? [...perContext.keys()][0]! : [...perContext].map(([c, n]) => `${c} (${n})`).join(', ');
  return `${active.length} forwards · ${contexts}`;
}
