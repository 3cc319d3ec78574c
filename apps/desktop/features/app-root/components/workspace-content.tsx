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
const tabViews: TabViews = { overview: ClusterOverview, pods: PodsView, ...resourceListViews };

// The active tab's view inside a boundary of its own: a crash stays with that
// tab, and the next tab that opens (or this one, opened again) starts clean.
export function WorkspaceContent({ views = tabViews }: { views?: TabViews }) {
  const activeTabId = useTabStore((s) => s.activeTabId);
  const openTab = useTabStore((s) => s.openTab);
  const View = views[activeTabId];
  return (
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
  );
}
