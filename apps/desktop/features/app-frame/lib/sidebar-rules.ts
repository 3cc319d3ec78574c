import type { ClusterState } from '@/stores/cluster-store';
import { keptCurrent } from '@/stores/cluster/currency';
import type { KeyedRows } from '@/stores/cluster/keyed-rows';
import { loadedOnceField, type ListKind, type LoadedOnceField } from '@/stores/cluster/list-kinds';
import type { WorkspaceTab } from '@/stores/tab-store';

// The badges the networking counts give, each made of lists: the list and
// the counts' members it stands for. The RBAC list keeps the cluster-scoped
// rows in a namespace's scope, as its count does.
const listedBadges = {
  services: [['services', ['services']]],
  endpoints: [['endpoints', ['endpoints']]],
  ingresses: [
    ['ingresses', ['ingresses']],
    ['gatewayResources', ['gatewayResources']],
  ],
  networkpolicies: [['networkPolicies', ['networkPolicies']]],
  configmaps: [['configMaps', ['configMaps']]],
  secrets: [['secrets', ['secrets']]],
  persistentvolumes: [['persistentVolumes', ['persistentVolumes']]],
  storageclasses: [['storageClasses', ['storageClasses']]],
  serviceaccounts: [['serviceAccounts', ['serviceAccounts']]],
  rbac: [['rbacResources', ['roles', 'clusterRoles', 'roleBindings', 'clusterRoleBindings']]],
  crds: [['crds', ['crds']]],
} as const satisfies Record<string, ReadonlyArray<readonly [ListKind, readonly string[]]>>;

type BadgeList = (typeof listedBadges)[keyof typeof listedBadges][number][0];

// The lists whose watches keep the sidebar's counts current.
export const badgeLists: readonly BadgeList[] = Array.from(
  new Set(Object.values(listedBadges).flatMap((pieces) => pieces.map(([list]) => list))),
);

// The workload lists, counted from their rows while a screen's watch keeps
// them current (their screens hold those watches); the overview's figures
// otherwise.
type WorkloadList = 'deployments' | 'replicaSets' | 'statefulSets' | 'daemonSets' | 'jobs' | 'cronJobs';
type FollowedList = BadgeList | WorkloadList;

type Counts = Pick<
  ClusterState,
  | 'availableContexts'
  | 'clusterOverview'
  | 'networkingCounts'
  | 'pods'
  | 'totalPodsCount'
  | 'deployments'
  | 'replicaSets'
  | 'statefulSets'
  | 'daemonSets'
  | 'jobs'
  | 'totalJobsCount'
  | 'cronJobs'
  | 'totalCronJobsCount'
  | 'currentNamespace'
  | 'watchStates'
  | 'streamLoss'
  | BadgeList
  | LoadedOnceField<FollowedList>
>;

// Rows counted per namespace, kept per list value: a list changes by a new
// value, so a count is made once per change, not once per draw.
const countsByRows = new WeakMap<object, Map<string, number>>();

// The rows a list screen shows in `namespace`: all for "all"; else those of
// the namespace, with the cluster-scoped ones where the list keeps them.
export function listedCount(rows: KeyedRows<{ namespace?: string }>, namespace: string, clusterRows: boolean): number {
  if (namespace === 'all') return rows.size;
  let counts = countsByRows.get(rows);
  if (!counts) countsByRows.set(rows, (counts = new Map()));
  const key = `${clusterRows ? 'with' : 'without'}:${namespace}`;
  const known = counts.get(key);
  if (known !== undefined) return known;
  const wanted = namespace.toLowerCase();
  let count = 0;
  for (const row of rows.toArray()) {
    const ns = (row.namespace ?? '').toLowerCase();
    if (ns === wanted || (clusterRows && ns === '')) count += 1;
  }
  counts.set(key, count);
  return count;
}

// The number beside each navigation entry; entries without one are left out.
export function navigationBadges(s: Counts): Record<string, number> {
  const w = s.clusterOverview?.workloads ?? {};
  const n = (s.networkingCounts ?? {}) as Record<string, number | undefined>;
  // A count the engine could not read gets no number, rather than 0.
  const unread = new Set((s.networkingCounts?.unread ?? []).map((part) => part.name));
  const net = (...keys: string[]) =>
    keys.some((key) => unread.has(key)) ? undefined : keys.reduce((sum, key) => sum + (n[key] ?? 0), 0);
  // A list its watch keeps current counts its rows, as its screen shows
  // them; undefined for any other.
  const followed = (list: FollowedList): number | undefined =>
    keptCurrent(s.watchStates[list], s.streamLoss) && s[loadedOnceField(list)] === true
      ? listedCount(s[list] as KeyedRows<{ namespace?: string }>, s.currentNamespace, list === 'rbacResources')
      : undefined;
  // A sum of pieces: no number when one of them has none.
  const sum = (counts: ReadonlyArray<number | undefined>) =>
    counts.some((c) => c === undefined) ? undefined : counts.reduce<number>((a, c) => a + (c ?? 0), 0);
  // The networking badges: else the count read last.
  const listed = (pieces: ReadonlyArray<readonly [BadgeList, readonly string[]]>) =>
    sum(pieces.map(([list, keys]) => followed(list) ?? net(...keys)));
  const total = (fromOverview: number | undefined, counted: number, loaded: number) =>
    fromOverview ?? (counted > 0 ? counted : loaded);
  const overviewUnread = new Set((s.clusterOverview?.unread ?? []).map((part) => part.name));
  const seen = (...parts: string[]) => !parts.some((part) => overviewUnread.has(part));
  const badges: Record<string, number | undefined> = {
    fleet: s.availableContexts.length,
    pods: seen('pods') ? total(s.clusterOverview?.totalPods, s.totalPodsCount, s.pods.size) : undefined,
    deployments:
      followed('deployments') ?? (seen('deployments') ? (w.deployments?.total ?? s.deployments.size) : undefined),
    replicasets:
      followed('replicaSets') ?? (seen('replicaSets') ? (w.replicaSets?.total ?? s.replicaSets.size) : undefined),
    statefulsets:
      followed('statefulSets') ?? (seen('statefulSets') ? (w.statefulSets?.total ?? s.statefulSets.size) : undefined),
    daemonsets: followed('daemonSets') ?? (seen('daemonSets') ? (w.daemonSets?.total ?? s.daemonSets.size) : undefined),
    jobs: sum([
      followed('jobs') ?? (seen('jobs') ? total(w.jobs?.total, s.totalJobsCount, s.jobs.size) : undefined),
      followed('cronJobs') ??
        (seen('cronJobs') ? total(w.cronJobs?.total, s.totalCronJobsCount, s.cronJobs.size) : undefined),
    ]),
    portforwards: net('activePortForwards'),
  };
  for (const [id, pieces] of Object.entries(listedBadges)) badges[id] = listed(pieces);
  for (const [id, count] of Object.entries(badges)) if (count === undefined) delete badges[id];
  return badges as Record<string, number>;
}

// Starts the loads a view needs before its tab opens that the view does not
// start itself; none is awaited. The other list screens read their list when
// they are shown, and a second read here would only repeat it. The namespace
// chosen holds for every screen of the context.
export function prepareView(id: string, store: ClusterState) {
  const ns = store.currentNamespace;
  switch (id) {
    case 'pods':
      store.setPodNodeFilter(null);
      store.setPodLabelFilter(null, null);
      void store.loadPods(ns);
      return;
    case 'jobs':
      store.setJobOwnerFilter(null);
      store.setJobsViewMode('jobs');
      void store.loadJobs(ns);
      void store.loadCronJobs(ns);
      return;
  }
}

// The tab "Back" returns to from Settings.
export function returnTab(tabs: readonly WorkspaceTab[], previousTabId: string): WorkspaceTab | undefined {
  const previous = tabs.find((t) => t.id === previousTabId && t.id !== 'settings');
  return previous ?? tabs.find((t) => t.id !== 'settings');
}
