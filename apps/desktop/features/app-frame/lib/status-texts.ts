import type { ConnectionStatus } from '@/stores/cluster-store';

export type Tone = 'emerald' | 'amber' | 'rose' | 'muted';

// The latency shown beside the connection label; none while offline, when
// no request came back to be timed.
export function latencyText(latencyMs: number, status: ConnectionStatus): string | null {
  if (status === 'offline') return null;
  if (latencyMs === 0 && status === 'checking') return '--';
  if (latencyMs >= 1000) return `${(latencyMs / 1000).toFixed(1)}s`;
  return `${latencyMs}ms`;
}

export function latencyTone(latencyMs: number): Tone {
  if (latencyMs > 3000) return 'rose';
  if (latencyMs > 1500) return 'amber';
  return 'muted';
}

// Without any context there is nothing to be offline from: the bar says so
// instead of a connection state and a latency that never was. Only a check
// in progress pings; a settled connection holds still.
export function connectionLabel(
  status: ConnectionStatus,
  hasCluster = true,
): { label: string; tone: Tone; pulse: boolean } {
  if (!hasCluster) return { label: 'No cluster', tone: 'muted', pulse: false };
  switch (status) {
    case 'connected':
      return { label: 'Connected', tone: 'emerald', pulse: false };
    case 'degraded':
      return { label: 'Degraded', tone: 'amber', pulse: false };
    case 'checking':
      return { label: 'Connecting...', tone: 'amber', pulse: true };
    default:
      return { label: 'Offline', tone: 'rose', pulse: false };
  }
}

// Darker shades on the light theme's white bar, so the words read.
export const toneText: Record<Tone, string> = {
  emerald: 'text-emerald-700 dark:text-emerald-500',
  amber: 'text-amber-700 dark:text-amber-500',
  rose: 'text-rose-700 dark:text-rose-500',
  muted: 'text-muted',
};

export const toneDot: Record<Tone, string> = {
  emerald: 'bg-emerald-500',
  amber: 'bg-amber-500',
  rose: 'bg-rose-500',
  muted: 'bg-slate-400',
};

export const MENU_WIDTH = 224;
const MENU_MARGIN = 8;

// Where the tab menu opens: at the pointer, kept 8 px inside the window.
export function tabMenuPosition(x: number, y: number, width: number, height: number): { x: number; y: number } {
  const clamp = (p: number, size: number) => Math.max(MENU_MARGIN, Math.min(p, size - MENU_WIDTH - MENU_MARGIN));
  return { x: clamp(x, width), y: clamp(y, height) };
}
