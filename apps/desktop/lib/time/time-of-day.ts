// A timestamp as the local time of day with two-digit hours, minutes and
// seconds; `fallback` when it does not parse.

export function timeOfDay(timestamp: string | undefined, fallback = '—'): string {
  const time = timestamp ? Date.parse(timestamp) : Number.NaN;
  if (Number.isNaN(time)) return fallback;
  return new Date(time).toLocaleTimeString(undefined, {
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
}
