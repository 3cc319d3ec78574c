// The All Clusters view's pure rules: labels, order, filters and the texts of
// a cluster card.

import type { FleetCluster, FleetReadFrom, FleetTotals } from '@/lib/engine-api';
import { unreadLabel } from '@/lib/errors/unread';

export type HealthFilter = 'all' | 'healthy' | 'attention' | 'offline';

const providerLabels: Record<string, string> = {
  eks: 'Amazon EKS',
  gke: 'Google GKE',
  aks: 'Azure AKS',
  kind: 'Kind',
  minikube: 'Minikube',
  generic: 'Kubernetes',
};
const authLabels: Record<string, string> = {
  cert: 'client cert',
  token: 'token',
  exec: 'exec',
  oidc: 'OIDC',
  unknown: 'auth',
};

export const providerLabel = (provider: string): string => providerLabels[provider] ?? provider;
export const authLabel = (authType: string): string => authLabels[authType] ?? authType;

export const emptyTotals = (): FleetTotals => ({
  total: 0,
  healthy: 0,
  degraded: 0,
  offline: 0,
  totalNodes: 0,
  readyNodes: 0,
  totalPods: 0,
  runningPods: 0,
  failedPods: 0,
  degradedWorkloads: 0,
  warningCount: 0,
});

export const contextsKey = (names: readonly string[]): string => [...names].sort().join('|');

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

const statusRank: Record<string, number> = { degraded: 0, offline: 1, healthy: 2 };

// The current context first, then the clusters that need a look.
export function sortClusters(rows: readonly FleetCluster[], current: string): FleetCluster[] {
  return [...rows].sort((a, b) => {
    if ((a.contextName === current) !== (b.contextName === current)) return a.contextName === current ? -1 : 1;
    const rank = (statusRank[a.status] ?? 3) - (statusRank[b.status] ?? 3);
    return rank !== 0 ? rank : a.contextName.localeCompare(b.contextName);
  });
}

export function filterClusters(rows: readonly FleetCluster[], filter: HealthFilter, search: string): FleetCluster[] {
  const wanted = filter === 'attention' ? 'degraded' : filter;
  const needle = search.trim().toLowerCase();
  return rows.filter((row) => {
    if (wanted !== 'all' && row.status !== wanted) return false;
    if (!needle) return true;
    return [row.contextName, row.cluster, row.server, row.provider].join(' ').toLowerCase().includes(needle);
  });
}

export type StatusLook = { label: string; variant: 'healthy' | 'warning' | 'offline' };
export function statusLook(status: string): StatusLook {
  if (status === 'healthy') return { label: 'Healthy', variant: 'healthy' };
  if (status === 'degraded') return { label: 'Needs attention', variant: 'warning' };
  return { label: 'Offline', variant: 'offline' };
}

const kindWords: Array<[keyof NonNullable<FleetCluster['degradedWorkloadsByKind']>, string]> = [
  ['deployments', 'Deployment'],
  ['replicaSets', 'ReplicaSet'],
  ['statefulSets', 'StatefulSet'],
  ['daemonSets', 'DaemonSet'],
  ['jobs', 'Job'],
  ['cronJobs', 'CronJob'],
];

export function failingWorkloads(row: FleetCluster): string[] {
  const byKind = row.degradedWorkloadsByKind;
  const entries = kindWords
    .map(([key, word]) => [byKind?.[key] ?? 0, word] as const)
    .filter(([n]) => n > 0)
    .map(([n, word]) => plural(n, word));
  if (entries.length === 0 && row.degradedWorkloads > 0) return [plural(row.degradedWorkloads, 'workload')];
  return entries;
}

// Whether the identity could not read a part of the cluster's overview: its
// figures are then no counts.
export const isUnread = (row: FleetCluster, part: string): boolean => row.unread?.includes(part) ?? false;

// "Not readable: nodes, events", or '' when every part was read.
export function unreadLine(row: FleetCluster): string {
  const parts = row.unread ?? [];
  return parts.length > 0 ? `Not readable: ${parts.map(unreadLabel).join(', ')}` : '';
}

export function issuesLine(row: FleetCluster): string {
  const issues: string[] = [];
  const notReady = row.totalNodes - row.readyNodes;
  const nodes = !isUnread(row, 'nodes');
  const pods = !isUnread(row, 'pods');
  if (nodes && row.readyNodes < row.totalNodes) issues.push(`${plural(notReady, 'node')} not ready`);
  // Unhealthy pods are those the pod health rule calls failing, failed ones
  // among them; an engine that does not count them gives failed pods only.
  if (pods && row.unhealthyPods !== undefined) {
    if (row.unhealthyPods > 0) issues.push(plural(row.unhealthyPods, 'unhealthy pod'));
  } else if (pods && row.failedPods > 0) issues.push(plural(row.failedPods, 'failed pod'));
  if (issues.length > 0) return issues.join(' · ');
  if (nodes && pods) return 'Nodes and pods healthy';
  if (nodes) return 'Nodes healthy';
  return pods ? 'Pods healthy' : 'Nodes and pods not readable';
}

const matchWords: Record<string, string> = {
  namespaceUid: 'kube-system namespace UID',
  server: 'server URL and CA',
};

// "Same cluster as b, c", how the cluster was known, and for a row whose
// figures are not added to the totals, which context's are; for a cluster
// reached by one context only how it was known.
export function sameClusterLine(row: FleetCluster, rows: readonly FleetCluster[]): string {
  const others = row.sameClusterAs ?? [];
  const how = row.clusterMatch ? (matchWords[row.clusterMatch] ?? row.clusterMatch) : '';
  if (others.length === 0) return how ? `Identified by ${how}` : '';
  const line = `Same cluster as ${others.join(', ')}${how ? ` · matched by ${how}` : ''}`;
  if (row.countedInTotals !== false) return `${line} · counted once in the totals, from this context`;
  const counted = rows.find((r) => others.includes(r.contextName) && r.countedInTotals !== false);
  return counted ? `${line} · counted once in the totals, from ${counted.contextName}` : line;
}

export interface UsageBar {
  percent: number;
  tone: 'rose' | 'amber' | 'emerald';
  basis: 'live usage' | 'allocated';
}

export function usageBar(row: FleetCluster, resource: 'cpu' | 'memory'): UsageBar {
  const live = resource === 'cpu' ? row.cpuUsagePercent : row.memoryUsagePercent;
  const allocated = resource === 'cpu' ? row.cpuPercent : row.memoryPercent;
  const raw = row.hasMetrics ? (live ?? 0) : allocated;
  const percent = Math.min(100, Math.max(0, Number.isFinite(raw) ? raw : 0));
  const tone = percent >= 85 ? 'rose' : percent >= 70 ? 'amber' : 'emerald';
  return { percent, tone, basis: row.hasMetrics ? 'live usage' : 'allocated' };
}

export function updatedAgo(fetchedAt: string, now: number): string {
  const at = Date.parse(fetchedAt);
  if (Number.isNaN(at)) return 'just now';
  const seconds = Math.max(0, Math.floor((now - at) / 1000));
  if (seconds < 10) return 'just now';
  if (seconds < 60) return `${seconds}s ago`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

export interface TotalsTile {
  label: string;
  value: string;
  detail: string;
  warn: boolean;
  // "read from 1 of 2 clusters" when the figure holds only some of them.
  coverage?: string;
}

// A total that holds none of its clusters' figures is no count; one that
// holds some of them says how many.
function readFromTile(tile: TotalsTile, totals: FleetTotals, part: keyof FleetReadFrom): TotalsTile {
  const clusters = totals.clusters ?? totals.total;
  const read = totals.readFrom?.[part];
  if (read === undefined || clusters === 0 || read >= clusters) return tile;
  if (read === 0) return { ...tile, value: '—', detail: 'not readable', warn: false };
  return { ...tile, coverage: `read from ${read} of ${plural(clusters, 'cluster')}` };
}

// Before a snapshot is in use every tile waits.
export function totalsTiles(totals: FleetTotals | null): TotalsTile[] {
  if (!totals) {
    return [
      { label: 'Clusters', value: '—', detail: 'Loading cluster data', warn: false },
      ...['Nodes ready', 'Pods running', 'Workloads', 'Warnings'].map((label) => ({
        label,
        value: '—',
        detail: 'Waiting for snapshots',
        warn: false,
      })),
    ];
  }
  const t = totals;
  const nodesDetail =
    t.totalNodes === 0 ? 'No nodes reported' : `${Math.round((100 * t.readyNodes) / t.totalNodes)}% ready`;
  // The rows are contexts; where several reach one cluster the figures
  // below count it once.
  const distinct = t.clusters !== undefined && t.clusters !== t.total ? `${plural(t.clusters, 'cluster')} · ` : '';
  const unhealthy = t.unhealthyPods ?? 0;
  return [
    {
      label: 'Clusters',
      value: `${t.healthy}/${t.total}`,
      detail: `${distinct}${t.offline} offline · ${t.degraded} attention`,
      warn: false,
    },
    readFromTile(
      { label: 'Nodes ready', value: `${t.readyNodes}/${t.totalNodes}`, detail: nodesDetail, warn: false },
      t,
      'nodes',
    ),
    readFromTile(
      {
        label: 'Pods running',
        value: `${t.runningPods}/${t.totalPods}`,
        detail: `${t.failedPods} failed${unhealthy > 0 ? ` · ${unhealthy} unhealthy` : ''}`,
        warn: t.failedPods > 0 || unhealthy > 0,
      },
      t,
      'pods',
    ),
    readFromTile(
      {
        label: 'Workloads',
        value: String(t.degradedWorkloads),
        detail: 'degraded controllers',
        warn: t.degradedWorkloads > 0,
      },
      t,
      'workloads',
    ),
    readFromTile(
      { label: 'Warnings', value: String(t.warningCount), detail: 'recent cluster events', warn: t.warningCount > 0 },
      t,
      'events',
    ),
  ];
}

export const refreshedToast = (total: number): string => `Refreshed ${plural(total, 'cluster')}`;
