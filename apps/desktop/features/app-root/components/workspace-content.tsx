'use client';

import dynamic from 'next/dynamic';
import type { ComponentType } from 'react';
import { OverviewSkeleton, TableSkeleton } from '@/components/ui/skeleton';
import { ErrorBoundary } from '@/components/ui/error-boundary';
import { NotFoundState } from '@/components/ui/not-found-state';
import { overviewTab, useTabStore } from '@/stores/tab-store';

export type TabViews = Partial<Record<string, ComponentType>>;

// Each view is its own chunk, fetched when its tab is first opened, so the
// first page carries only the frame.
const ClusterOverview = dynamic(
  () => import('@/features/overview/components/cluster-overview').then((m) => m.ClusterOverview),
  { ssr: false, loading: () => <OverviewSkeleton /> },
);
const PodsView = dynamic(() => import('@/features/workloads/components/pods-view').then((m) => m.PodsView), {
  ssr: false,
  loading: () => <TableSkeleton />,
});

const LearningCenterView = dynamic(
  () => import('@/features/learning-center/components/learning-center-view').then((m) => m.LearningCenterView),
  { ssr: false, loading: () => <TableSkeleton /> },
);
const SettingsView = dynamic(() => import('@/features/settings/components/settings-view').then((m) => m.SettingsView), {
  ssr: false,
  loading: () => <TableSkeleton />,
});

// Operations screens.
const FleetView = dynamic(() => import('@/features/fleet/components/fleet-view').then((m) => m.FleetView), {
  ssr: false,
  loading: () => <OverviewSkeleton />,
});
const PermissionsView = dynamic(
  () => import('@/features/permissions/components/permissions-view').then((m) => m.PermissionsView),
  { ssr: false, loading: () => <OverviewSkeleton /> },
);
const GitopsView = dynamic(() => import('@/features/gitops/components/gitops-view').then((m) => m.GitopsView), {
  ssr: false,
  loading: () => <OverviewSkeleton />,
});
const operationsViews: TabViews = { fleet: FleetView, permissions: PermissionsView, gitops: GitopsView };

// The workload controller screens.
const workloadView = (
  name: 'DeploymentsView' | 'ReplicaSetsView' | 'StatefulSetsView' | 'DaemonSetsView' | 'JobsView',
) =>
  dynamic(() => import('@/features/workloads/components/workload-views').then((m) => m[name]), {
    ssr: false,
    loading: () => <TableSkeleton />,
  });
const workloadViews: TabViews = {
  deployments: workloadView('DeploymentsView'),
  replicasets: workloadView('ReplicaSetsView'),
  statefulsets: workloadView('StatefulSetsView'),
  daemonsets: workloadView('DaemonSetsView'),
  jobs: workloadView('JobsView'),
};

const PortForwardsView = dynamic(
  () => import('@/features/port-forwards/components/port-forwards-view').then((m) => m.PortForwardsView),
  { ssr: false, loading: () => <TableSkeleton /> },
);
const NetworkObservabilityView = dynamic(
  () =>
    import('@/features/network-observability/components/network-observability-view').then(
      (m) => m.NetworkObservabilityView,
    ),
  { ssr: false, loading: () => <TableSkeleton /> },
);

// The resource list screens of networking, configuration, storage and access.
const resourceListViews: TabViews = {
  services: dynamic(() => import('@/features/networking/components/services-view').then((m) => m.ServicesView), {
    ssr: false,
    loading: () => <TableSkeleton />,
  }),
  endpoints: dynamic(() => import('@/features/networking/components/endpoints-view').then((m) => m.EndpointsView), {
    ssr: false,
    loading: () => <TableSkeleton />,
  }),
  networkpolicies: dynamic(
    () => import('@/features/networking/components/network-policies-view').then((m) => m.NetworkPoliciesView),
    { ssr: false, loading: () => <TableSkeleton /> },
  ),
  ingresses: dynamic(() => import('@/features/networking/components/ingresses-view').then((m) => m.IngressesView), {
    ssr: false,
    loading: () => <TableSkeleton />,
  }),
  configmaps: dynamic(
    () => import('@/features/config-lists/components/configmaps-view').then((m) => m.ConfigMapsView),
    { ssr: false, loading: () => <TableSkeleton /> },
  ),
  secrets: dynamic(() => import('@/features/config-lists/components/secrets-view').then((m) => m.SecretsView), {
    ssr: false,
    loading: () => <TableSkeleton />,
  }),
  persistentvolumes: dynamic(
    () => import('@/features/config-lists/components/persistent-volumes-view').then((m) => m.PersistentVolumesView),
    { ssr: false, loading: () => <TableSkeleton /> },
  ),
  storageclasses: dynamic(
    () => import('@/features/config-lists/components/storage-classes-view').then((m) => m.StorageClassesView),
    { ssr: false, loading: () => <TableSkeleton /> },
  ),
  serviceaccounts: dynamic(
    () => import('@/features/config-lists/components/service-accounts-view').then((m) => m.ServiceAccountsView),
    { ssr: false, loading: () => <TableSkeleton /> },
  ),
  rbac: dynamic(() => import('@/features/config-lists/components/rbac-view').then((m) => m.RbacView), {
    ssr: false,
    loading: () => <TableSkeleton />,
  }),
  crds: dynamic(() => import('@/features/config-lists/components/crds-view').then((m) => m.CrdsView), {
    ssr: false,
    loading: () => <TableSkeleton />,
  }),
};

// The views of the workspace tabs by tab id; each view registers here when it lands.
const tabViews: TabViews = {
  overview: ClusterOverview,
  pods: PodsView,
  learning: LearningCenterView,
  settings: SettingsView,
  ...operationsViews,
  ...workloadViews,
  portforwards: PortForwardsView,
  cilium: NetworkObservabilityView,
  ...resourceListViews,
};

// The active tab's view inside a boundary of its own: a crash stays with that
// tab, and the next tab that opens (or this one, opened again) starts clean.
export function WorkspaceContent({ views = tabViews }: { views?: TabViews }) {
  const activeTabId = useTabStore((s) => s.activeTabId);
  const openTab = useTabStore((s) => s.openTab);
  const View = views[activeTabId];
  // An edit in a preview tab's screen (a search typed, a box ticked) keeps the tab.
  const keep = () => useTabStore.getState().keepTab(activeTabId);
  return (
    <div className="contents" onInput={keep}>
      <ErrorBoundary
        key={activeTabId}
        secondaryAction={{ label: 'Back to Overview', onClick: () => openTab(overviewTab) }}
      >
        {View ? (
          <View />
        ) : (
          <NotFoundState
            resourceKind="Tab View"
            resourceName={activeTabId}
            message="The requested workspace tab does not exist or has been closed."
          />
        )}
      </ErrorBoundary>
    </div>
  );
}
