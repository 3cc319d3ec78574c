import type { ClusterState } from '@/stores/cluster-store';
import type { WorkspaceTab } from '@/stores/tab-store';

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
>;

// The number beside each navigation entry; entries without one are left out.
export function navigationBadges(s: Counts): Record<string, number> {
  const w = s.clusterOverview?.workloads ?? {};
  const n = (s.networkingCounts ?? {}) as Record<string, number | undefined>;
  // A count the engine could not read gets no number, rather than 0.
  const unread = new Set((s.networkingCounts?.unread ?? []).map((part) => part.name));
  const net = (...keys: string[]) =>
    keys.some((key) => unread.has(key)) ? undefined : keys.reduce((sum, key) => sum + (n[key] ?? 0), 0);
  const total = (fromOverview: number | undefined, counted: number, loaded: number) =>
    fromOverview ?? (counted > 0 ? counted : loaded);
  const overviewUnread = new Set((s.clusterOverview?.unread ?? []).map((part) => part.name));
  const seen = (...parts: string[]) => !parts.some((part) => overviewUnread.has(part));
  const badges: Record<string, number | undefined> = {
    fleet: s.availableContexts.length,
    pods: seen('pods') ? total(s.clusterOverview?.totalPods, s.totalPodsCount, s.pods.size) : undefined,
    deployments: seen('deployments') ? (w.deployments?.total ?? s.deployments.size) : undefined,
    replicasets: seen('replicaSets') ? (w.replicaSets?.total ?? s.replicaSets.size) : undefined,
    statefulsets: seen('statefulSets') ? (w.statefulSets?.total ?? s.statefulSets.size) : undefined,
    daemonsets: seen('daemonSets') ? (w.daemonSets?.total ?? s.daemonSets.size) : undefined,
    jobs: seen('jobs', 'cronJobs')
      ? total(w.jobs?.total, s.totalJobsCount, s.jobs.size) +
        total(w.cronJobs?.total, s.totalCronJobsCount, s.cronJobs.size)
      : undefined,
    services: net('services'),
    endpoints: net('endpoints'),
    ingresses: net('ingresses', 'gatewayResources'),
    networkpolicies: net('networkPolicies'),
    portforwards: net('activePortForwards'),
    configmaps: net('configMaps'),
    secrets: net('secrets'),
    persistentvolumes: net('persistentVolumes'),
    storageclasses: net('storageClasses'),
    serviceaccounts: net('serviceAccounts'),
    rbac: net('roles', 'clusterRoles', 'roleBindings', 'clusterRoleBindings'),
    crds: net('crds'),
  };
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
