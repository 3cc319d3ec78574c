import type { OverviewNode } from '@/lib/engine-api';

// One reading of a node, taken when an overview answer arrived.
export interface NodeSample {
  at: number;
  cpu: number;
  ram: number;
  cpuText: string;
  ramText: string;
}

export const HISTORY_WINDOW_MS = 15 * 60_000;
export const HISTORY_MAX_POINTS = 28;

// The samples of one context in one mode, by node name.
export type NodeHistory = ReadonlyMap<string, readonly NodeSample[]>;
export const historyKey = (context: string, live: boolean) => `${context}\u0000${live ? 'usage' : 'requests'}`;

// The requested text without the percentage the engine appends ("750m (37%)" → "750m").
export const requestedText = (text: string | undefined) => (text ? text.replace(/\s*\([^)]*%\)/, '') : '0');

export interface NodeFigures {
  cpu: number;
  ram: number;
  cpuText: string;
  ramText: string;
  liveCpu: boolean;
  liveRam: boolean;
}

export function nodeFigures(node: OverviewNode, live: boolean): NodeFigures {
  const usage = node as OverviewNode & {
    cpuUsage?: string;
    cpuUsagePercent?: number;
    memoryUsage?: string;
    memoryUsagePercent?: number;
  };
  const liveCpu = live && !!usage.cpuUsage;
  const liveRam = live && !!usage.memoryUsage;
  return {
    cpu: (liveCpu ? usage.cpuUsagePercent : node.cpuPercent) ?? 0,
    ram: (liveRam ? usage.memoryUsagePercent : node.memoryPercent) ?? 0,
    cpuText: liveCpu ? usage.cpuUsage! : node.cpuAllocated ? requestedText(node.cpuAllocated) : '0m',
    ramText: liveRam ? usage.memoryUsage! : node.memoryAllocated ? requestedText(node.memoryAllocated) : '0Gi',
    liveCpu,
    liveRam,
  };
}

// Adds one sample per node for an answer that arrived at `now`, drops samples
// older than the window and nodes that are gone.
export function recordSamples(
  history: NodeHistory,
  nodes: readonly OverviewNode[],
  now: number,
  live: boolean,
): NodeHistory {
  const next = new Map<string, readonly NodeSample[]>();
  for (const node of nodes) {
    const f = nodeFigures(node, live);
    const sample: NodeSample = { at: now, cpu: f.cpu, ram: f.ram, cpuText: f.cpuText, ramText: f.ramText };
    const kept = (history.get(node.name) ?? []).filter((s) => now - s.at < HISTORY_WINDOW_MS && s.at !== now);
    next.set(node.name, [...kept, sample].slice(-HISTORY_MAX_POINTS));
  }
  return next;
}

export function durationText(ms: number): string {
  const s = Math.round(ms / 1000);
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  const rest = s % 60;
  return rest ? `${m}m ${rest}s` : `${m}m`;
}

// What the chart's caption says about the samples it holds.
export function spanText(samples: readonly NodeSample[]): string {
  if (samples.length < 2) return samples.length === 1 ? '1 sample' : 'No samples';
  return `${samples.length} samples over ${durationText(samples.at(-1)!.at - samples[0]!.at)}`;
}

export function sampleLabel(sample: NodeSample, latest: number): string {
  return sample.at === latest ? 'Live' : `${durationText(latest - sample.at)} ago`;
}

export interface Point {
  x: number;
  y: number;
}

const fmt = (n: number) => n.toFixed(1);

// A smooth curve through the points (Catmull-Rom as cubic Béziers).
export function smoothPath(points: readonly Point[]): string {
  if (points.length === 0) return '';
  const first = points[0]!;
  let d = `M${fmt(first.x)},${fmt(first.y)}`;
  for (let i = 0; i < points.length - 1; i++) {
    const p0 = points[i - 1] ?? points[i]!;
    const p1 = points[i]!;
    const p2 = points[i + 1]!;
    const p3 = points[i + 2] ?? p2;
    const c1 = { x: p1.x + (p2.x - p0.x) / 6, y: p1.y + (p2.y - p0.y) / 6 };
    const c2 = { x: p2.x - (p3.x - p1.x) / 6, y: p2.y - (p3.y - p1.y) / 6 };
    d += ` C${fmt(c1.x)},${fmt(c1.y)} ${fmt(c2.x)},${fmt(c2.y)} ${fmt(p2.x)},${fmt(p2.y)}`;
  }
  return d;
}

export const CHART_HEIGHT = 84;
export const PLOT_LEFT = 24;
export const PLOT_TOP = 6;
export const PLOT_BOTTOM = 72;

export const plotRight = (width: number) => Math.max(74, width - 10);
export const valueY = (value: number) =>
  PLOT_BOTTOM - (Math.min(100, Math.max(0, value)) / 100) * (PLOT_BOTTOM - PLOT_TOP);

// Samples sit by the time they were taken: the oldest at the left edge, the newest at the right.
export function sampleX(sample: NodeSample, first: number, last: number, width: number): number {
  const right = plotRight(width);
  if (last === first) return right;
  return PLOT_LEFT + ((sample.at - first) / (last - first)) * (right - PLOT_LEFT);
}

export const gradientId = (kind: 'cpu' | 'ram', name: string) => `chart-${kind}-${name.replace(/[^A-Za-z0-9_-]/g, '')}`;
