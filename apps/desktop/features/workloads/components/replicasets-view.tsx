'use client';

// The ReplicaSets screen: replica counts, the owning Deployment, scale and delete.

import { Copy } from 'lucide-react';
import { viewPods, workloadEmptyState, type ListColumn } from '@/features/list-frame';
import type { ReplicaSetSummary } from '@/lib/engine-api';
import { useWorkloadList } from '../hooks/use-workload-list';
import { replicaSetCommands } from '../lib/workload-commands';
import { replicaSetsKind as entry } from '../lib/workload-kinds';
import { replicaSetMenu } from '../lib/workload-menus';
import { BulkButtons } from './bulk-buttons';
import { ChipCell, CountCell, Faded, ReadyCell } from './workload-cells';
import {
  Chip,
  Conditions,
  DetailBody,
  DetailButton,
  DetailColumns,
  DetailHeader,
  ImagesList,
  LabelChips,
  SelectorChips,
  Tiles,
} from './workload-detail';
import { actionItems, viewPodsItem } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;

const columns: ListColumn<ReplicaSetSummary>[] = [
  {
    id: 'desired',
    header: 'Desired',
    cell: (r) => <CountCell value={n(r.desiredReplicas)} tooltip={`${n(r.desiredReplicas)} desired replicas`} />,
  },
  {
    id: 'current',
    header: 'Current',
    cell: (r) => (
      <CountCell
        value={n(r.currentReplicas)}
        off={n(r.currentReplicas) !== n(r.desiredReplicas)}
        tooltip={`${n(r.currentReplicas)} current replicas`}
      />
    ),
  },
  {
    id: 'ready',
    header: 'Ready',
    sortField: 'ready',
    cell: (r) => (
      <ReadyCell
        text={n(r.readyReplicas)}
        ready={n(r.readyReplicas)}
        desired={n(r.desiredReplicas)}
        tooltip={`${n(r.readyReplicas)} of ${n(r.desiredReplicas)} replicas ready`}
      />
    ),
  },
  {
    id: 'owner',
    header: 'Owner',
    cell: (r) => (r.ownerDeployment ? <ChipCell text={r.ownerDeployment} /> : <Faded>standalone</Faded>),
  },
];

function ReplicaSetDetail({ r }: { r: ReplicaSetSummary }) {
  const desired = n(r.desiredReplicas);
  return (
    <DetailBody>
      <DetailHeader
        icon={Copy}
        title="ReplicaSet Details"
        actions={
          <DetailButton
            label="View Pods"
            onClick={() => viewPods({ kind: 'ReplicaSet', name: r.name, namespace: r.namespace, selector: r.selector })}
          />
        }
      >
        {r.revision ? <span className="text-[11px] text-muted">Revision {r.revision}</span> : null}
        {r.ownerDeployment ? <Chip>Deployment: {r.ownerDeployment}</Chip> : null}
      </DetailHeader>
      <Tiles
        tiles={[
          { label: 'Desired', value: desired },
          {
            label: 'Current',
            value: n(r.currentReplicas),
            tone: n(r.currentReplicas) !== desired ? 'warning' : 'healthy',
          },
          { label: 'Ready', value: n(r.readyReplicas) },
          {
            label: 'Available',
            value: n(r.availableReplicas),
            tone: n(r.availableReplicas) < desired ? 'warning' : 'healthy',
          },
        ]}
      />
      <DetailColumns>
        <Conditions
          conditions={r.conditions}
          emptyText="No ReplicaSet conditions reported."
          // A ReplicaSet reports failures only: "True" is bad news.
          statusTone={(c) => (c.status === 'True' ? 'critical' : 'healthy')}
        />
        <div className="flex flex-col gap-3">
          <SelectorChips selector={r.selector} />
          <ImagesList images={r.images} />
          <LabelChips labels={r.labels} />
        </div>
      </DetailColumns>
    </DetailBody>
  );
}

export function ReplicaSetsView() {
  const list = useWorkloadList('replicaSets');
  return (
    <WorkloadScreen
      entry={entry}
      testId="replicasets-view"
      {...list}
      loadOnDisplay
      columns={columns}
      detail={(r) => <ReplicaSetDetail r={r} />}
      menu={(r) => ({
        items: [viewPodsItem('ReplicaSet', r), ...actionItems('ReplicaSet', r, replicaSetMenu(r))],
        commands: replicaSetCommands(r),
      })}
      emptyState={(i) => workloadEmptyState(entry.empty!, i)}
      bulkActions={(selected, clear) => (
        <BulkButtons kind="ReplicaSet" actions={['delete']} selected={selected} clear={clear} />
      )}
    />
  );
}
