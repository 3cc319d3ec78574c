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

// The views of the workspace tabs by tab id; each view registers here when it lands.
const tabViews: TabViews = { overview: ClusterOverview, pods: PodsView };
tabViews.portforwards = PortForwardsView;
tabViews.cilium = NetworkObservabilityView;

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
