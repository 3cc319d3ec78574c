import type { ClusterOverviewResult, OverviewNode, PodSummary, UnreadPart, WorkloadCounts } from '@/lib/engine-api';

export type TelemetryMode = 'usage' | 'allocation';

// Figures the overview reads that older engines may leave out.
export type Overview = ClusterOverviewResult & {
  usedCpuCores?: number;
  cpuUsagePercent?: number;
  usedMemoryGiB?: number;
  memoryUsagePercent?: number;
  workloads?: ClusterOverviewResult['workloads'] & {
    statefulSets?: WorkloadCounts & { unreadyList?: string[] | null };
  };
};

export const isScoped = (namespace: string) => namespace !== 'all';

export function scopedPods(pods: Iterable<PodSummary>, namespace: string): PodSummary[] {
  const all = Array.from(pods);
  if (!isScoped(namespace)) return all;
  const wanted = namespace.toLowerCase();
  return all.filter((p) => p.namespace.toLowerCase() === wanted);
}

// Scoped pods per trimmed node name; blank names are skipped.
export function nodePodCounts(pods: readonly PodSummary[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const pod of pods) {
    const node = (pod.nodeName ?? '').trim();
    if (node) counts.set(node, (counts.get(node) ?? 0) + 1);
  }
  return counts;
}

export const namespaceCount = (names: readonly string[]) => names.filter((n) => n !== 'all').length;

export const effectiveMode = (mode: TelemetryMode, hasMetrics: boolean | undefined): TelemetryMode =>
  hasMetrics ? mode : 'allocation';

export const barTone = (percent: number) =>
  percent > 85 ? 'bg-rose-500' : percent > 70 ? 'bg-amber-500' : 'bg-emerald-500';

export const loadWord = (percent: number, calm: string) =>
  percent > 85 ? 'Critical' : percent > 70 ? 'High Load' : calm;

export const barWidth = (percent: number) => `${Math.max(0, Math.min(100, percent))}%`;

export function latencyLabel(ms: number): string {
  return ms >= 1000 ? `${(ms / 1000).toFixed(1)}s` : `${ms}ms`;
}

export interface TileFigures {
  cpuPercent: number;
  cpuCores: number;
  memoryPercent: number;
  memoryGiB: number;
}

// CPU and memory as the tiles show them: a namespace always shows its requests.
export function tileFigures(o: Overview, mode: TelemetryMode, scoped: boolean): TileFigures {
  const live = mode === 'usage';
  return {
    cpuPercent: (live && !scoped ? o.cpuUsagePercent : o.cpuPercent) ?? 0,
    cpuCores: (live && !scoped ? o.usedCpuCores : o.allocatedCpuCores) ?? 0,
    memoryPercent: (live && !scoped ? o.memoryUsagePercent : o.memoryPercent) ?? 0,
    memoryGiB: (live && !scoped ? o.usedMemoryGiB : o.allocatedMemoryGiB) ?? 0,
  };
}

export interface KindHealth {
  total: number;
  ready: number;
  degraded: number;
  percent: number;
}

export function kindHealth(counts: Partial<WorkloadCounts> | undefined): KindHealth {
  const total = counts?.total ?? 0;
  const ready = counts?.ready ?? 0;
  return {
    total,
    ready,
    degraded: counts?.degraded ?? 0,
    percent: total === 0 ? 100 : Math.round((100 * ready) / total),
  };
}

// The namespace of an unready stateful set entry "{namespace}/{name} (r/d)".
export function entryNamespace(entry: string): string {
  const slash = entry.indexOf('/');
  const ns = slash < 0 ? '' : entry.slice(0, slash);
  return ns || 'default';
}

// Whether one of the overview's members is no count because a part it is
// made of was not read. An engine that names no figures gives the parts:
// the node list makes the nodes, capacity and CPU and memory, the pod list
// the pod figures.
const partsOfFigure: Readonly<Record<string, readonly string[]>> = {
  totalNodes: ['nodes'],
  readyNodes: ['nodes'],
  totalCpuCores: ['nodes'],
  totalMemoryGiB: ['nodes'],
  podCapacity: ['nodes'],
  cpuPercent: ['nodes', 'pods'],
  memoryPercent: ['nodes', 'pods'],
  podPercent: ['nodes', 'pods'],
  totalPods: ['pods'],
  runningPods: ['pods'],
  unhealthyPods: ['pods'],
};

export function figureUnread(o: Overview, member: string): boolean {
  if (o.unreadFigures) return o.unreadFigures.includes(member);
  const parts = partsOfFigure[member] ?? [];
  return parts.some((part) => o.unread?.some((u) => u.name === part));
}

// The refused part that explains a figure: the first of `parts` not read.
export function unreadReason(o: Overview, parts: readonly string[]): UnreadPart | undefined {
  for (const name of parts) {
    const found = o.unread?.find((u) => u.name === name);
    if (found) return found;
  }
  return undefined;
}

// The pods a node holds of the namespace shown, beside its own figures: the
// engine's count where it gives one, else those of the pods loaded.
export function namespacePodsOf(node: OverviewNode, podCounts: ReadonlyMap<string, number>): number {
  return node.namespacePods ?? podCounts.get(node.name) ?? 0;
}

// The nodes that run a pod of the namespace shown.
export function hostingNodeCount(nodes: readonly OverviewNode[], podCounts: ReadonlyMap<string, number>): number {
  if (nodes.some((n) => n.namespacePods !== undefined)) return nodes.filter((n) => (n.namespacePods ?? 0) > 0).length;
  return podCounts.size;
}
