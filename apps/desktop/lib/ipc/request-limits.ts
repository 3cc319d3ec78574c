// How long a call may take before the interface gives up on it. Methods whose
// engine deadline passes the common limit get that deadline plus a margin; the
// table is the one the desktop program builds its own limits from.

import table from './request-limits.json';

export function requestTimeoutFor(method: string, commonMs: number): number {
  const own = table.engineDeadlines.find((entry) => entry.method === method);
  return own ? Math.max(commonMs, own.ms + table.marginMs) : commonMs;
}
