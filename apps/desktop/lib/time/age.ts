// A resource's age as the engine spells it ("42s", "5m", "3h", "12d"),
// worked out against a moving clock: a row kept live by change events is not
// listed again, so the age it was listed with would stand still.

const second = 1000;
const minute = 60 * second;
const hour = 60 * minute;

export function formatAge(ms: number): string {
  const d = Math.max(0, ms);
  if (d < minute) return `${Math.floor(d / second)}s`;
  if (d < hour) return `${Math.floor(d / minute)}m`;
  if (d < 24 * hour) return `${Math.floor(d / hour)}h`;
  return `${Math.floor(d / hour / 24)}d`;
}

// The age of something created at `timestamp`, or `fallback` when the time
// is missing or not a date.
export function ageSince(timestamp: string | undefined, now: number, fallback: string): string {
  const created = timestamp ? Date.parse(timestamp) : Number.NaN;
  return Number.isNaN(created) ? fallback : formatAge(now - created);
}
