// Config map and secret sizes: "<n> B" below 1024, else KB to TB with no
// decimals from 10 up and one below.

const UNITS = ['KB', 'MB', 'GB', 'TB'] as const;

export function byteSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value >= 10 ? Math.round(value) : value.toFixed(1)} ${UNITS[unit]}`;
}
