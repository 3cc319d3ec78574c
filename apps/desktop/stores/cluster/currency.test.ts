import { describe, expect, it } from 'vitest';
import { notCurrentText, type Reach, type WatchState } from './currency';

const at = Date.parse('2026-01-01T10:00:00Z');
const reachable: Reach = { reachable: true, since: at, reason: '' };

describe('what a list says of rows that are not current', () => {
  it.each<[string, Reach | null, WatchState | undefined, RegExp | null]>([
    ['nothing known', null, undefined, null],
    ['a current watch of a reachable cluster', reachable, { phase: 'current', since: at, reason: '' }, null],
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
  ])('%s', (_case, reach, watch, text) => {
    const said = notCurrentText(reach, watch);
    if (text === null) expect(said).toBeNull();
    else expect(said).toMatch(text);
  });
});
