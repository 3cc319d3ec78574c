'use client';

import type { ComponentType } from 'react';
import { NotFoundState } from '@/components/ui/not-found-state';
import { useTabStore } from '@/stores/tab-store';

// The views of the workspace tabs by tab id; each view registers here when it lands.
const views: Partial<Record<string, ComponentType>> = {};

export function WorkspaceContent() {
  const activeTabId = useTabStore((s) => s.activeTabId);
  const View = views[activeTabId];
  if (View) return <View />;
  return (
    <NotFoundState
      resourceKind="Tab View"
      resourceName={activeTabId}
      message="The requested workspace tab does not exist or has been closed."
    />
  );
}
