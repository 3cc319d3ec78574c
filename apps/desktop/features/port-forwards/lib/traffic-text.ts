// Port-forward traffic in binary units with one decimal: 1536 -> "1.5 KiB".

const UNITS = ['KiB', 'MiB', 'GiB', 'TiB'] as const;

export function trafficText(bytes: number): string {
  if (!(bytes >= 1024)) return `${Math.max(0, Math.trunc(bytes || 0))} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${UNITS[unit]}`;
}
