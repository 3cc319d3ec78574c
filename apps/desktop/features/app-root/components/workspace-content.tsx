'use client';

import type { ComponentType } from 'react';
import { ErrorBoundary } from '@/components/ui/error-boundary';
import { NotFoundState } from '@/components/ui/not-found-state';
import { OverviewConnection } from '@/features/cluster-connection/components/overview-connection';
import { overviewTab, useTabStore } from '@/stores/tab-store';

export type TabViews = Partial<Record<string, ComponentType>>;

// The views of the workspace tabs by tab id; each view registers here when it lands.
const tabViews: TabViews = { overview: OverviewConnection };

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
