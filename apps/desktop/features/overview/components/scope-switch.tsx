'use client';

import { cn } from '@/lib/cn';
import { overviewTab, useTabStore, type WorkspaceTab } from '@/stores/tab-store';

export type OverviewScope = 'single' | 'fleet';

const scopes: Array<{ scope: OverviewScope; label: string; testId: string; tab: WorkspaceTab }> = [
  { scope: 'single', label: 'This cluster', testId: 'overview-view-single', tab: overviewTab },
  {
    scope: 'fleet',
    label: 'All clusters',
    testId: 'overview-view-fleet',
    tab: { id: 'fleet', title: 'All Clusters', icon: 'Server', closable: true },
  },
];

// The switch between one cluster's overview and the fleet, shown on both.
export function ScopeSwitch({ active }: { active: OverviewScope }) {
  const open = useTabStore((s) => s.openTab);
  return (
    <div role="group" aria-label="Overview scope" className="flex rounded-md border border-border p-0.5 text-[11px]">
      {scopes.map(({ scope, label, testId, tab }) => (
        <button
          key={scope}
          type="button"
          data-testid={testId}
          aria-pressed={scope === active}
          onClick={scope === active ? undefined : () => open(tab)}
          className={cn(
            'rounded px-2 py-0.5',
            scope === active ? 'bg-surface-active text-foreground' : 'text-muted hover:text-foreground',
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
