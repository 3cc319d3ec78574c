'use client';

// The CronJobs screen: schedules, suspension, active Jobs and last runs,
// with trigger, suspend, resume and delete.

import { CalendarClock, ListChecks, Pause, Zap } from 'lucide-react';
import { toast } from 'sonner';
import { Tooltip } from '@/components/ui';
import type { ListColumn } from '@/features/list-frame';
import type { CronJobSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { useWorkloadList } from '../hooks/use-workload-list';
import { cronJobsEmptyState } from '../lib/jobs-empty-state';
import { cronJobCommands } from '../lib/workload-commands';
import { cronJobProperties, localDateTime } from '../lib/workload-details';
import { cronJobsKind as entry } from '../lib/workload-kinds';
import { cronJobMenu, cronJobRequest } from '../lib/workload-menus';
import { ChipCell } from './workload-cells';
import {
  Chip,
  DetailBody,
  DetailButton,
  DetailHeader,
  ImagesList,
  LabelChips,
  Note,
  Properties,
  Tiles,
} from './workload-detail';
import { actionItems } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;

export function viewJobs(cron: CronJobSummary) {
  const store = useClusterStore.getState();
  store.setJobOwnerFilter({ namespace: cron.namespace, name: cron.name });
  store.setJobsViewMode('jobs');
  void store.loadJobs(store.currentNamespace);
  toast.info(`Showing Jobs owned by CronJob '${cron.namespace}/${cron.name}'`);
}

const columns: ListColumn<CronJobSummary>[] = [
  { id: 'schedule', header: 'Schedule', cell: (c) => <ChipCell text={c.schedule} /> },
  {
    id: 'suspended',
    header: 'Suspended',
    cell: (c) =>
      c.suspend ? (
        <Chip tone="warning">
          <Pause className="size-2.5" /> Yes
        </Chip>
      ) : (
        <Chip tone="healthy">No</Chip>
      ),
  },
  {
    id: 'active',
    header: 'Active',
    cell: (c) => (
      <Tooltip content={`${n(c.activeJobs)} active jobs`}>
        <span className={cn('font-mono', n(c.activeJobs) > 0 && 'text-emerald-600 dark:text-emerald-400')}>
          {n(c.activeJobs)}
        </span>
      </Tooltip>
    ),
  },
  {
    id: 'lastSchedule',
    header: 'Last Schedule',
    cell: (c) => (
      <Tooltip content={c.lastScheduleTime || 'Never scheduled'}>
        <span className="font-mono text-muted">{localDateTime(c.lastScheduleTime)}</span>
      </Tooltip>
    ),
  },
];

function CronJobDetail({ c }: { c: CronJobSummary }) {
  const open = useClusterStore.getState().openWorkloadAction;
  return (
    <DetailBody>
      <DetailHeader
        icon={CalendarClock}
        title="CronJob Details"
        actions={
          <>
            <DetailButton label="View Jobs" icon={ListChecks} onClick={() => viewJobs(c)} />
            <DetailButton label="Trigger Now" icon={Zap} onClick={() => open(cronJobRequest(c, 'trigger'))} />
          </>
        }
      >
        {c.schedule ? <Chip>{c.schedule}</Chip> : null}
        {c.suspend ? <Chip tone="warning">Suspended</Chip> : <Chip tone="healthy">Scheduling</Chip>}
      </DetailHeader>
      <Tiles
        tiles={[
          { label: 'Active Jobs', value: n(c.activeJobs), tone: n(c.activeJobs) > 0 ? 'healthy' : 'muted' },
          { label: 'Successful History', value: n(c.successfulJobHistoryLimit) },
          { label: 'Failed History', value: n(c.failedJobHistoryLimit) },
          { label: 'Parallelism', value: c.parallelism ?? 1 },
        ]}
      />
      <Properties cells={cronJobProperties(c)} />
      {c.suspend ? (
        <Note tone="warning">This CronJob is suspended. No new Jobs are created; already running Jobs continue.</Note>
      ) : null}
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <ImagesList images={c.images} />
        <LabelChips labels={c.labels} />
      </div>
    </DetailBody>
  );
}

export function CronJobsScreen() {
  const list = useWorkloadList('cronJobs');
  return (
    <WorkloadScreen
      entry={entry}
      testId="cronjobs-screen"
      {...list}
      loadOnDisplay={false}
      compactFooter
      columns={columns}
      detail={(c) => <CronJobDetail c={c} />}
      menu={(c) => ({
        items: [
          { title: 'View Jobs', icon: ListChecks, onSelect: () => viewJobs(c) },
          ...actionItems('CronJob', c, cronJobMenu(c)),
        ],
        commands: (at) => cronJobCommands(at, c),
      })}
      emptyState={cronJobsEmptyState}
    />
  );
}
