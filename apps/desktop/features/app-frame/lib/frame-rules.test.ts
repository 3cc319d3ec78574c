import { describe, expect, it } from 'vitest';
import { initialClusterFields, type ClusterState } from '@/stores/cluster-store';
import { KeyedRows } from '@/stores/cluster/keyed-rows';
import { alertSummary, clusterAlerts } from './cluster-alerts';
import { navigationBadges, returnTab } from './sidebar-rules';
import { latencyText, latencyTone, tabMenuPosition } from './status-texts';

describe('clusterAlerts', () => {
  it('has none without an overview or while offline', () => {
    expect(clusterAlerts(null, 'connected')).toEqual([]);
    expect(clusterAlerts({ failedPods: 4 }, 'offline')).toEqual([]);
  });

  it.each([
    [{ totalNodes: 3, readyNodes: 2 }, 'nodes', '1 of 3 node not ready'],
    [{ totalNodes: 3, readyNodes: 1 }, 'nodes', '2 of 3 nodes not ready'],
    [{ failedPods: 1 }, 'failed-pods', '1 pod in failing or crash loop state'],
    [{ failedPods: 5 }, 'failed-pods', '5 pods in failing or crash loop state'],
    [
      {
        workloads: {
          deployments: { total: 2, ready: 1, degraded: 1 },
          daemonSets: { total: 1, ready: 0, degraded: 1 },
        },
      },
      'workloads',
      '2 workload controllers degraded or unready',
    ],
    [{ pendingPods: 3 }, 'pending-pods', '3 pods waiting in pending scheduling state'],
    [{ warningEvents: [{ reason: 'BackOff' }] }, 'events', '1 active warning event recorded in cluster'],
    [
      { namespace: 'shop', warningEvents: [{ reason: 'BackOff' }, { reason: 'Failed' }] },
      'events',
      '2 active warning events recorded in namespace "shop"',
    ],
  ])('%j raises %s: %s', (overview, id, reason) => {
    const alerts = clusterAlerts(overview, 'connected');
    expect(alerts.map((a) => [a.id, a.reason])).toEqual([[id, reason]]);
  });

  it.each([
    [{ pendingPods: 2 }],
    [{ totalNodes: 0, readyNodes: 0 }],
    [{ workloads: { replicaSets: { total: 1, ready: 0, degraded: 1 } } }],
    [{ warningEvents: null }],
  ])('%j raises nothing', (overview) => {
    expect(clusterAlerts(overview, 'degraded')).toEqual([]);
  });

  it('says what it cannot see instead of nothing: refused events, other refused parts, an old overview', () => {
    const refused = (name: string) => ({
      name,
      code: 'K8S_FORBIDDEN',
      message: `${name} is forbidden: User "u" cannot list resource "${name}"`,
    });
    const alerts = clusterAlerts(
      {
        unread: [refused('nodes'), refused('events'), refused('jobs')],
        stale: true,
        cachedAt: '2024-03-01T10:00:00Z',
        staleReason: 'failed to list nodes: connection refused',
      },
      'connected',
    );
    expect(alerts.map((a) => a.id)).toEqual(['stale', 'events-unread', 'unread']);
    expect(alerts[0]!.reason).toMatch(/^Last read at .+ — failed to list nodes: connection refused$/);
    expect(alerts[1]!.reason).toBe(
      'Not allowed to read events: The cluster understood you, but said no. events is forbidden: User "u" cannot list resource "events"',
    );
    expect(alerts[2]!.reason).toBe('Cannot read nodes, jobs: The cluster understood you, but said no.');
    expect(alertSummary(alerts)).toEqual({ text: '1 Critical', tone: 'rose' });
  });

  it('keeps rule order and summarises by severity', () => {
    const alerts = clusterAlerts(
      { warningEvents: [{}], pendingPods: 9, failedPods: 1, totalNodes: 2, readyNodes: 1 },
      'connected',
    );
    expect(alerts.map((a) => a.id)).toEqual(['nodes', 'failed-pods', 'pending-pods', 'events']);
    expect(alertSummary(alerts)).toEqual({ text: '2 Critical', tone: 'rose' });
    expect(alertSummary(alerts.slice(2, 3))).toEqual({ text: '1 Alert', tone: 'amber' });
    expect(alertSummary(alerts.slice(2))).toEqual({ text: '2 Alerts', tone: 'amber' });
    expect(alertSummary([])).toEqual({ text: 'All Normal', tone: 'emerald' });
  });
});

describe('latency', () => {
  it.each([
    [999, 'connected', '999ms', 'muted'],
    [1000, 'connected', '1.0s', 'muted'],
    [1500, 'connected', '1.5s', 'muted'],
    [1501, 'connected', '1.5s', 'amber'],
    [3000, 'degraded', '3.0s', 'amber'],
    [3001, 'degraded', '3.0s', 'rose'],
    [0, 'checking', '--', 'muted'],
    [0, 'connected', '0ms', 'muted'],
    [0, 'offline', null, 'muted'],
    [5000, 'offline', null, 'rose'],
  ] as const)('%d while %s reads %s in %s', (ms, status, text, tone) => {
    expect(latencyText(ms, status)).toBe(text);
    expect(latencyTone(ms)).toBe(tone);
  });
});

describe('tabMenuPosition', () => {
  it.each([
    [100, 100, { x: 100, y: 100 }],
    [1190, 790, { x: 1200 - 224 - 8, y: 800 - 224 - 8 }],
    [0, 0, { x: 8, y: 8 }],
  ])('a press at %d,%d in 1200x800 opens at %j', (x, y, at) => {
    expect(tabMenuPosition(x, y, 1200, 800)).toEqual(at);
  });
});

describe('navigationBadges', () => {
  const base = () => initialClusterFields() as ClusterState;
  const pods = KeyedRows.of(
    Array.from({ length: 12 }, (_, i) => ({ name: `p${i}`, namespace: 'a' })),
    (p) => `${p.namespace}/${p.name}`,
  ) as ClusterState['pods'];

  it('prefers the overview figure over loaded rows, even when it is 0', () => {
    expect(navigationBadges({ ...base(), pods, clusterOverview: { totalPods: 0 } }).pods).toBe(0);
    expect(navigationBadges({ ...base(), pods }).pods).toBe(12);
    expect(navigationBadges({ ...base(), pods, totalPodsCount: 40 }).pods).toBe(40);
  });

  it('adds jobs and cron jobs, and sums the networking members', () => {
    const badges = navigationBadges({
      ...base(),
      clusterOverview: {
        workloads: { jobs: { total: 2, ready: 2, degraded: 0 }, cronJobs: { total: 3, ready: 3, degraded: 0 } },
      },
      networkingCounts: {
        ingresses: 2,
        gatewayResources: 1,
        roles: 1,
        clusterRoles: 2,
        roleBindings: 3,
        clusterRoleBindings: 4,
      } as never,
    });
    expect([badges.jobs, badges.ingresses, badges.rbac, badges.services]).toEqual([5, 3, 10, 0]);
  });

  it('gives no number for a count the engine could not read, nor for a sum that holds one', () => {
    const forbidden = (name: string) => ({ name, code: 'K8S_FORBIDDEN', message: `${name} is forbidden` });
    const badges = navigationBadges({
      ...base(),
      pods,
      clusterOverview: { totalPods: 0, unread: [forbidden('pods'), forbidden('cronJobs')] },
      networkingCounts: { services: 4, roles: 1, unread: [forbidden('secrets'), forbidden('clusterRoles')] },
    });
    expect(badges.services).toBe(4);
    for (const id of ['pods', 'jobs', 'secrets', 'rbac']) expect(badges).not.toHaveProperty(id);
    expect(badges.deployments).toBe(0);
  });
});

describe('a count whose list is watched', () => {
  const base = () => initialClusterFields() as ClusterState;
  const current = { phase: 'current', since: null, reason: '' } as const;
  const configMaps = KeyedRows.of(
    [
      { name: 'a', namespace: 'shop' },
      { name: 'b', namespace: 'shop' },
      { name: 'c', namespace: 'Billing' },
    ],
    (r) => `${r.namespace}/${r.name}`,
  ) as unknown as ClusterState['configMaps'];
  const rbac = KeyedRows.of(
    [
      { kind: 'ClusterRole', name: 'admin' },
      { kind: 'Role', name: 'r', namespace: 'shop' },
      { kind: 'Role', name: 'r', namespace: 'billing' },
    ],
    (r) => `${r.kind}/${r.namespace ?? ''}/${r.name}`,
  ) as unknown as ClusterState['rbacResources'];
  const state = (over: Partial<ClusterState>) =>
    ({
      ...base(),
      configMaps,
      rbacResources: rbac,
      hasLoadedConfigMapsOnce: true,
      hasLoadedRBACResourcesOnce: true,
      networkingCounts: { configMaps: 1, roles: 7, clusterRoles: 0, roleBindings: 0, clusterRoleBindings: 0 },
      ...over,
    }) as ClusterState;
  it.each<[string, Partial<ClusterState>, number | undefined, number | undefined]>([
    [
      'counts its rows while the watch keeps it current',
      { watchStates: { configMaps: current, rbacResources: current } },
      3,
      3,
    ],
    [
      'counts the rows of the namespace selected, with the cluster rows where the list keeps them',
      { currentNamespace: 'billing', watchStates: { configMaps: current, rbacResources: current } },
      1,
      2,
    ],
    ['gives the count read last while not watched', { watchStates: {} }, 1, 7],
    [
      'gives the count read last while the watch is lost',
      { watchStates: { configMaps: { phase: 'reconnecting', since: 1, reason: 'gone' } } },
      1,
      7,
    ],
    [
      'gives the count read last while the event stream that brings the changes is lost',
      {
        watchStates: { configMaps: current, rbacResources: current },
        streamLoss: { since: 1, reason: 'closed' },
      },
      1,
      7,
    ],
    [
      'gives no number when the list is not current and its count was not read',
      { networkingCounts: { unread: [{ name: 'configMaps', code: 'K8S_FORBIDDEN', message: 'no' }] } },
      undefined,
      0,
    ],
  ])('%s', (_case, over, configMapsBadge, rbacBadge) => {
    const badges = navigationBadges(state(over));
    expect(badges.configmaps).toBe(configMapsBadge);
    expect(badges.rbac).toBe(rbacBadge);
  });

  it('counts a workload list its screen keeps current, and the overview figure otherwise', () => {
    const deployments = configMaps as unknown as ClusterState['deployments'];
    const overview = { workloads: { deployments: { total: 9, ready: 9, degraded: 0 } } };
    const shown = { deployments, hasLoadedDeploymentsOnce: true, clusterOverview: overview, currentNamespace: 'shop' };
    expect(navigationBadges(state({ ...shown, watchStates: { deployments: current } })).deployments).toBe(2);
    expect(navigationBadges(state({ ...shown, watchStates: {} })).deployments).toBe(9);
  });
});

describe('returnTab', () => {
  const overview = { id: 'overview', title: 'Cluster Overview', closable: false };
  const deployments = { id: 'deployments', title: 'Deployments', closable: true };
  const settings = { id: 'settings', title: 'Settings', closable: true };
  it.each([
    [[overview, deployments, settings], 'deployments', 'deployments'],
    [[overview, settings], 'deployments', 'overview'],
    [[settings, overview], 'settings', 'overview'],
    [[settings], 'settings', undefined],
  ])('tabs %#, previous %s: back to %s', (tabs, previous, id) => {
    expect(returnTab(tabs, previous)?.id).toBe(id);
  });
});
