'use client';

// The "jobs" tab: Jobs and CronJobs behind a two-way switch kept in the
// store. It loads both lists on first display and whenever the context or
// the namespace changes; each screen refreshes only its own list.

import { useEffect } from 'react';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { CronJobsScreen } from './cronjobs-screen';
import { JobsScreen } from './jobs-screen';

export function JobsView() {
  const mode = useClusterStore((s) => s.jobsViewMode);
  const context = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const totalJobs = useClusterStore((s) => s.totalJobsCount);
  const totalCronJobs = useClusterStore((s) => s.totalCronJobsCount);

  useEffect(() => {
    if (!context) return;
    const store = useClusterStore.getState();
    void store.loadJobs(namespace);
    void store.loadCronJobs(namespace);
  }, [context, namespace]);

  const choose = (next: 'jobs' | 'cronjobs') => {
    const store = useClusterStore.getState();
    store.setJobsViewMode(next);
    if (next === 'jobs') void store.loadJobs(store.currentNamespace);
    else void store.loadCronJobs(store.currentNamespace);
  };

  const side = (id: 'jobs' | 'cronjobs', label: string, count: number) => (
    <button
      type="button"
      role="tab"
      aria-selected={mode === id}
      data-testid={`jobs-mode-${id}`}
      onClick={() => choose(id)}
      className={cn(
        'flex h-7 items-center gap-1.5 rounded-md px-3 text-[12px] font-medium',
        mode === id ? 'bg-surface text-foreground shadow-sm' : 'text-muted hover:text-foreground',
      )}
    >
      {label}
      <span className="font-mono text-[11px] text-muted">{count}</span>
    </button>
  );

  return (
    <div data-testid="jobs-view" className="flex h-full min-h-0 flex-col">
      <div className="flex items-center gap-3 border-b px-4 py-2">
        <div role="tablist" className="flex rounded-lg border bg-background p-0.5">
          {side('jobs', 'Jobs', totalJobs)}
          {side('cronjobs', 'CronJobs', totalCronJobs)}
        </div>
        <span className="text-[12px] text-muted">Run-to-completion and scheduled workloads</span>
      </div>
      <div className="min-h-0 flex-1">{mode === 'cronjobs' ? <CronJobsScreen /> : <JobsScreen />}</div>
    </div>
  );
}
