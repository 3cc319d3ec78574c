import { describe, expect, it } from 'vitest';
import type { StreamLoss } from '@/lib/ipc';
import { keptCurrent, notCurrentText, type Reach, type WatchState } from './currency';

const at = Date.parse('2026-01-01T10:00:00Z');
const reachable: Reach = { reachable: true, since: at, reason: '' };
const current: WatchState = { phase: 'current', since: at, reason: '' };
const refused: StreamLoss = { since: at, reason: 'the engine refused the event stream to this page' };

describe('what a list says of rows that are not current', () => {
  it.each<[string, Reach | null, WatchState | undefined, RegExp | null, StreamLoss?]>([
    ['nothing known', null, undefined, null],
    ['a current watch of a reachable cluster', reachable, current, null],
    [
      'a current watch whose changes cannot reach the page',
      reachable,
      current,
      /^Not current — no changes reach this page since \S.* \(the engine refused the event stream to this page\); retrying$/,
      refused,
    ],
    [
      'a screen without a list, its page stream down',
      null,
      undefined,
      /^Not current — no changes reach this page/,
      refused,
    ],
    [
      'an unreachable cluster says so first, the page stream down too',
      { reachable: false, since: at, reason: 'no answer within 5 s' },
      current,
      /^Not current — the cluster could not be reached since \S.* \(no answer within 5 s\); retrying$/,
      refused,
    ],
    [
      'an unreachable cluster, whatever its watch says',
      { reachable: false, since: at, reason: 'connection refused' },
      { phase: 'current', since: at, reason: '' },
      /^Not current — the cluster could not be reached since \S.* \(connection refused\); retrying$/,
    ],
    [
      'an unreachable cluster without a time or reason',
      { reachable: false, since: null, reason: '' },
      undefined,
      /^Not current — the cluster could not be reached; retrying$/,
    ],
    [
      'a lost watch of a reachable cluster',
      reachable,
      { phase: 'reconnecting', since: at, reason: 'stream cut' },
      /^Not current — the watch was lost since \S.* \(stream cut\); retrying$/,
    ],
    [
      'a refused watch',
      reachable,
      { phase: 'refused', since: at, reason: 'forbidden' },
      /^Not kept current — watching is refused \(forbidden\); Refresh reads the list again$/,
    ],
    [
      'a list the engine keeps no watch of',
      reachable,
      { phase: 'unwatched', since: at, reason: 'unknown kind' },
      /^Not kept current — read when opened and on Refresh$/,
    ],
  ])('%s', (_case, reach, watch, text, stream) => {
    const said = notCurrentText(reach, stream ?? null, watch);
    if (text === null) expect(said).toBeNull();
    else expect(said).toMatch(text);
  });
});

describe('a list kept current by its watch', () => {
  it.each<[WatchState | undefined, StreamLoss | null, boolean]>([
    [current, null, true],
    [current, refused, false],
    [{ phase: 'reconnecting', since: at, reason: '' }, null, false],
    [undefined, null, false],
  ])('%j with the page stream %j: %s', (watch, stream, kept) => {
    expect(keptCurrent(watch, stream)).toBe(kept);
  });
});
