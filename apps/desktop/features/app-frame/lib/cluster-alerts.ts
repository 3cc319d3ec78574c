import type { ClusterOverviewResult } from '@/lib/engine-api';
import { readTime, unreadLabel, unreadPart, unreadText } from '@/lib/errors/unread';
import type { ConnectionStatus } from '@/stores/cluster-store';

export type AlertAction = 'show-nodes' | 'open-pods-toast' | 'open-pods-quiet' | 'show-warnings' | 'show-overview';

export interface ClusterAlert {
  id: string;
  title: string;
  reason: string;
  badge: string;
  action: AlertAction;
  actionLabel: string;
  severity: 'critical' | 'warning';
}

const plural = (n: number) => (n > 1 ? 's' : '');

// The alerts of the notifications menu, in rule order; none without an
// overview or while offline.
export function clusterAlerts(overview: ClusterOverviewResult | null, status: ConnectionStatus): ClusterAlert[] {
  if (!overview || status === 'offline') return [];
  const alerts: ClusterAlert[] = [];
  // What the bell cannot see comes first: without it, no alert means nothing.
  if (overview.stale) {
    alerts.push({
      id: 'stale',
      title: 'Cluster Not Read',
      reason: `Last read at ${readTime(overview.cachedAt)} — ${overview.staleReason ?? 'the cluster could not be read'}`,
      badge: 'Out of date',
      action: 'show-overview',
      actionLabel: 'View Overview',
      severity: 'critical',
    });
  }
  const events = unreadPart(overview.unread, 'events');
  if (events) {
    const text = unreadText(events);
    alerts.push({
      id: 'events-unread',
      title: 'Cannot See Events',
      reason: `${text.title}: ${text.reason}. ${text.message}`,
      badge: 'Unread',
      action: 'show-overview',
      actionLabel: 'View Overview',
      severity: 'warning',
    });
  }
  const others = (overview.unread ?? []).filter((p) => p.name !== 'events');
  if (others.length > 0) {
    alerts.push({
      id: 'unread',
      title: 'Parts Not Visible',
      reason: `Cannot read ${others.map((p) => unreadLabel(p.name)).join(', ')}: ${unreadText(others[0]!).reason}.`,
      badge: `${others.length} Unread`,
      action: 'show-overview',
      actionLabel: 'View Overview',
      severity: 'warning',
    });
  }
  const total = overview.totalNodes ?? 0;
  const unready = total - (overview.readyNodes ?? 0);
  if (total > 0 && unready > 0) {
    alerts.push({
      id: 'nodes',
      title: 'Node Outage',
      reason: `${unready} of ${total} node${plural(unready)} not ready`,
      badge: `${unready} Unready`,
      action: 'show-nodes',
      actionLabel: 'View Nodes',
      severity: 'critical',
    });
  }
  const failed = overview.failedPods ?? 0;
  if (failed > 0) {
    alerts.push({
      id: 'failed-pods',
      title: 'Failing Pods',
      reason: `${failed} pod${plural(failed)} in failing or crash loop state`,
      badge: `${failed} Failing`,
      action: 'open-pods-toast',
      actionLabel: 'Triage Pods',
      severity: 'critical',
    });
  }
  const w = overview.workloads ?? {};
  const degraded = (w.deployments?.degraded ?? 0) + (w.statefulSets?.degraded ?? 0) + (w.daemonSets?.degraded ?? 0);
  if (degraded > 0) {
    alerts.push({
      id: 'workloads',
      title: 'Degraded Workloads',
      reason: `${degraded} workload controller${plural(degraded)} degraded or unready`,
      badge: `${degraded} Degraded`,
      action: 'open-pods-quiet',
      actionLabel: 'Inspect Workloads',
      severity: 'warning',
    });
  }
  const pending = overview.pendingPods ?? 0;
  if (pending > 2) {
    alerts.push({
      id: 'pending-pods',
      title: 'Pending Workloads',
      reason: `${pending} pods waiting in pending scheduling state`,
      badge: `${pending} Pending`,
      action: 'open-pods-toast',
      actionLabel: 'View Pending',
      severity: 'warning',
    });
  }
  const warnings = overview.warningEvents?.length ?? 0;
  if (warnings > 0) {
    alerts.push({
      id: 'events',
      title: 'Warning Events',
      reason: `${warnings} active warning event${plural(warnings)} recorded in ${overview.namespace ? `namespace "${overview.namespace}"` : 'cluster'}`,
      badge: `${warnings} Events`,
      action: 'show-warnings',
      actionLabel: 'Review Events',
      severity: 'warning',
    });
  }
  return alerts;
}

// The summary pill of the panel.
export function alertSummary(alerts: readonly ClusterAlert[]): { text: string; tone: 'rose' | 'amber' | 'emerald' } {
  const critical = alerts.filter((a) => a.severity === 'critical').length;
  if (critical > 0) return { text: `${critical} Critical`, tone: 'rose' };
  if (alerts.length > 0) return { text: `${alerts.length} ${alerts.length === 1 ? 'Alert' : 'Alerts'}`, tone: 'amber' };
  return { text: 'All Normal', tone: 'emerald' };
}
