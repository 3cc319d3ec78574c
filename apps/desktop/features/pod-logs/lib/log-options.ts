// Which container the dialog reads, its restart count and the texts that
// depend on it, from the pod reference and the pod's row.

import type { PodSummary } from '@/lib/engine-api';

export interface LogsPodRef {
  name: string;
  namespace: string;
  container?: string;
}

export const TAIL_CHOICES = [100, 500, 1000, 5000] as const;
export const INITIAL_TAIL = 500;

export function readPodRef(value: { name: string; namespace: string; [member: string]: unknown }): LogsPodRef {
  return {
    name: value.name,
    namespace: value.namespace,
    container: typeof value.container === 'string' && value.container ? value.container : undefined,
  };
}

// The chosen container, else the reference's, else the first offered.
export function currentContainer(selected: string, ref: LogsPodRef | null, containers: readonly string[]): string {
  return selected || ref?.container || containers[0] || '';
}

export function restartCountOf(row: PodSummary | undefined, container: string): number {
  const info = row?.containers?.find((c) => c.name === container);
  if (info && typeof info.restartCount === 'number') return info.restartCount;
  return typeof row?.restarts === 'number' ? row.restarts : 0;
}

export function previousTooltip(restarts: number): string {
  if (restarts === 0) return 'No previous terminated container (0 restarts)';
  return `Show logs for previous terminated container instance (${restarts} ${restarts > 1 ? 'restarts' : 'restart'})`;
}

// A failed snapshot of a previous instance that the API server says does not exist.
export function saysNoPrevious(message: string): boolean {
  const lower = message.toLowerCase();
  return lower.includes('previous terminated container') || lower.includes('not found');
}
