// Whether what a screen shows is current: the engine's word on the reach of
// the current context and on each list's watch, and the texts a screen shows
// while it is not. Pure: the caller passes the states in.

import type { StreamLoss } from '@/lib/ipc';
import { timeOfDay } from '@/lib/time/time-of-day';
import type { ListKind } from './list-kinds';
import type { ConnectionStatus } from './state';

// The current context as the engine's reads and watches last found it.
export interface Reach {
  reachable: boolean;
  // ms since the epoch: when it stopped being reachable (null when unknown).
  since: number | null;
  // The server's or the network's words.
  reason: string;
}

// "unwatched": the engine keeps no watch of this list; it is read on opening and on Refresh.
export type WatchPhase = 'current' | 'reconnecting' | 'refused' | 'unwatched';

export interface WatchState {
  phase: WatchPhase;
  since: number | null;
  reason: string;
}

// Per list kind of the current context.
export type WatchStates = Partial<Record<ListKind, WatchState>>;

const clock = (at: number) => timeOfDay(new Date(at).toISOString());

const since = (at: number | null) => (at === null ? '' : ` since ${clock(at)}`);
const because = (reason: string) => (reason ? ` (${reason})` : '');

// Null while the list is current; else what its footer and header say. A
// screen with no list watch of its own passes none.
export function notCurrentText(
  reach: Reach | null,
  stream: StreamLoss | null,
  watch: WatchState | undefined,
): string | null {
  if (reach && !reach.reachable) {
    return `Not current — the cluster could not be reached${since(reach.since)}${because(reach.reason)}; retrying`;
  }
  if (stream)
    return `Not current — no changes reach this page${since(stream.since)}${because(stream.reason)}; retrying`;
  if (!watch || watch.phase === 'current') return null;
  if (watch.phase === 'unwatched') return 'Not kept current — read when opened and on Refresh';
  if (watch.phase === 'refused') {
    return `Not kept current — watching is refused${because(watch.reason)}; Refresh reads the list again`;
  }
  return `Not current — the watch was lost${since(watch.since)}${because(watch.reason)}; retrying`;
}

// A watch that brings every change: nothing needs reading again on a timer.
export const keptCurrent = (watch: WatchState | undefined, stream: StreamLoss | null): boolean =>
  watch?.phase === 'current' && stream === null;

// A list with no watch (refused, or none kept) is left to the user's Refresh and auto-refresh.
export const watchRefused = (watch: WatchState | undefined): boolean =>
  watch?.phase === 'refused' || watch?.phase === 'unwatched';

// The latency a screen may show: none for a context that is offline, whose
// last timed answer says nothing of now.
export const shownLatency = (latencyMs: number, status: ConnectionStatus): number =>
  status === 'offline' ? 0 : latencyMs;
