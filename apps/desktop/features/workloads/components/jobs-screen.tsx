'use client';

// The Jobs screen: completions, duration and owner, narrowed to one
// CronJob's Jobs after that CronJob's "View Jobs".

import { BriefcaseBusiness, X } from 'lucide-react';
import { viewPods, type ListColumn } from '@/features/list-frame';
import type { JobSummary } from '@/lib/engine-api';
import { useClusterStore, type WorkloadTarget } from '@/stores/cluster-store';
import { useWorkloadList } from '../hooks/use-workload-list';
import { jobsEmptyState } from '../lib/jobs-empty-state';
import { jobCommands } from '../lib/workload-commands';
import { jobProperties } from '../lib/workload-details';
import { jobsKind as entry } from '../lib/workload-kinds';
import { jobMenu } from '../lib/workload-menus';
import { BulkButtons } from './bulk-buttons';
import { ChipCell, CountCell, Faded } from './workload-cells';
import { Chip, DetailBody, DetailButton, DetailFooter, DetailHeader, Note, Properties, Tiles } from './workload-detail';
import { actionItems, viewPodsItem } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;

const columns: ListColumn<JobSummary>[] = [
  {
    id: 'completions',
    header: 'Completions',
    cell: (j) => (
      <CountCell value={j.completions} tooltip={`${n(j.succeeded)} of ${n(j.desiredCompletions)} completions`} />
    ),
  },
  { id: 'duration', header: 'Duration', cell: (j) => <span className="font-mono">{j.duration || '-'}</span> },
  {
    id: 'owner',
    header: 'Owner',
    cell: (j) =>
      j.ownerCronJob ? (
        <ChipCell text={j.ownerCronJob} tooltip={`CronJob: ${j.ownerCronJob}`} />
      ) : (
        <Faded>manual</Faded>
      ),
  },
];

function JobDetail({ j }: { j: JobSummary }) {
  return (
    <DetailBody>
      <DetailHeader
        icon={BriefcaseBusiness}
        title="Job Details"
        actions={
          <DetailButton
            label="View Pods"
            onClick={() => viewPods({ kind: 'Job', name: j.name, namespace: j.namespace, selector: j.selector })}
          />
        }
      >
        <Chip>{`${j.completionMode ?? 'NonIndexed'} \u00b7 ${j.suspend ? 'suspended' : 'active'}`}</Chip>
        {j.ownerCronJob ? <Chip>CronJob: {j.ownerCronJob}</Chip> : null}
      </DetailHeader>
      <Tiles
        tiles={[
          { label: 'Desired completions', value: n(j.desiredCompletions) },
          { label: 'Active', value: n(j.active), tone: n(j.active) > 0 ? 'warning' : 'muted' },
          { label: 'Succeeded', value: n(j.succeeded) },
          { label: 'Failed', value: n(j.failed), tone: n(j.failed) > 0 ? 'critical' : 'muted' },
        ]}
      />
      <Properties cells={jobProperties(j)} />
      {j.suspend ? (
        <Note tone="warning">This Job is suspended. No new pods are created until it is resumed.</Note>
      ) : null}
      <DetailFooter
        conditions={j.conditions}
        emptyText="No Job conditions reported."
        statusTone={() => 'plain'}
        selector={j.selector}
        images={j.images}
        labels={j.labels}
      />
    </DetailBody>
  );
}

const ownerName = (owner: WorkloadTarget) => `${owner.namespace}/${owner.name}`;

export function JobsScreen() {
  const list = useWorkloadList('jobs');
  const owner = useClusterStore((s) => s.jobOwnerFilter);
  const clearOwner = () => useClusterStore.getState().setJobOwnerFilter(null);
  return (
    <WorkloadScreen
      entry={entry}
      testId="jobs-screen"
      {...list}
      loadOnDisplay={false}
      compactFooter
      columns={columns}
      detail={(j) => <JobDetail j={j} />}
      menu={(j) => ({
        items: [viewPodsItem('Job', j), ...actionItems('Job', j, jobMenu(j))],
        commands: (at) => jobCommands(at, j),
      })}
      emptyState={(i) => jobsEmptyState({ ...i, owner: owner && ownerName(owner) })}
      bulkActions={(selected, clear) => (
        <BulkButtons kind="Job" actions={['delete']} selected={selected} clear={clear} />
      )}
      extra={
        owner === null
          ? undefined
          : {
              key: ownerName(owner),
              passes: (j) => j.namespace === owner.namespace && j.ownerCronJob === owner.name,
              clear: clearOwner,
              banner: (
                <div
                  data-testid="job-owner-banner"
                  className="flex items-center gap-2 border-b border-accent/30 bg-accent/5 px-4 py-2 text-[12px]"
                >
                  <span>
                    Showing jobs owned by CronJob <b className="font-mono">{ownerName(owner)}</b>
                  </span>
                  <button
                    type="button"
                    onClick={clearOwner}
                    className="ml-auto flex items-center gap-1 rounded-md border px-2 py-0.5 hover:bg-surface-hover"
                  >
                    <X className="size-3" /> Clear owner filter
                  </button>
                </div>
              ),
            }
      }
    />
  );
}
