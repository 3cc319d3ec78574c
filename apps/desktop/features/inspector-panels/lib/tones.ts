// The tones that colour tile values, condition icons and status tags.
export type Tone = 'default' | 'healthy' | 'warning' | 'critical' | 'muted';

// Tone of a count that should reach a target: warning below it.
export const reachTone = (value: number, target: number): Tone => (value < target ? 'warning' : 'healthy');

// Tone of a count of troubles: critical above zero.
export const troubleTone = (value: number): Tone => (value > 0 ? 'critical' : 'muted');

export type BadgeVariant = 'healthy' | 'warning' | 'critical' | 'pending' | 'muted';

// A status badge's variant from a table of exact texts; anything else is muted.
export const badgeVariant = (table: Record<string, BadgeVariant>, status: string): BadgeVariant =>
  Object.hasOwn(table, status) ? table[status]! : 'muted';
