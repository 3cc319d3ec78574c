// What the node panel derives from a node summary: allocation and density
// percentages, the allocated texts without their percent part, and the level
// colours of a percentage.

import { num, str, strList, type Row } from './row-fields';

export const DEFAULT_POD_CAPACITY = 110;
export const NODE_PODS_SHOWN = 6;

// A percentage member as a number, also when it arrives as text.
export function percentOf(row: Row, key: string): number {
  const v = row[key];
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  const parsed = typeof v === 'string' ? Number.parseFloat(v) : NaN;
  return Number.isFinite(parsed) ? parsed : 0;
}

export const podCapacity = (row: Row): number => num(row, 'podCapacity') || DEFAULT_POD_CAPACITY;

export const podDensity = (row: Row): number => Math.round((num(row, 'activePods') / podCapacity(row)) * 100);

export function allocatedText(text: string): string {
  const stripped = text.replace(/\s*\(\d+(?:\.\d+)?%\)\s*$/, '');
  return stripped === '' ? '0' : stripped;
}

export function nodeRoles(row: Row): string[] {
  const v = row.roles;
  const roles = typeof v === 'string' ? v.split(',') : strList(row, 'roles');
  const trimmed = roles.map((r) => r.trim()).filter((r) => r !== '');
  return trimmed.length > 0 ? trimmed : ['worker'];
}

export function podCidrText(row: Row): string {
  return str(row, 'podCIDR') || strList(row, 'podCIDRs').join(', ');
}

export type Level = 'critical' | 'warning' | 'normal';

export const levelOf = (percent: number): Level => (percent >= 90 ? 'critical' : percent >= 70 ? 'warning' : 'normal');

export const barWidth = (percent: number): number => Math.min(100, Math.max(0, percent));
