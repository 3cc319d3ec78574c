// Display texts the inspector panels share.

// A timestamp as the user's local date and time; empty when it is no time.
export function localDateTime(iso: string | undefined): string {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isNaN(t) ? '' : new Date(t).toLocaleString();
}

export function localDate(iso: string | undefined): string {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isNaN(t) ? '' : new Date(t).toLocaleDateString();
}

// "<n>s" for a positive number of seconds, else the fallback.
export const secondsOr = (value: number | undefined, fallback: string): string =>
  value !== undefined && value > 0 ? `${value}s` : fallback;

// "Cluster Scope" for cluster-scoped objects, whose namespace is empty.
export const scopeText = (namespace: string | undefined): string =>
  namespace && namespace !== 'Cluster Scope' ? namespace : 'Cluster Scope';

// Config map and secret sizes: "<n> B", then KB to TB, no decimals from 10 up.
export function byteText(bytes: number | undefined): string {
  if (bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return '—';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value >= 10 ? Math.round(value) : value.toFixed(1)} ${units[unit]}`;
}
