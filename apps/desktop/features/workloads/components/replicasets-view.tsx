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
import { ChipCell, Faded, replicaColumns } from './workload-cells';
import { Chip, DetailBody, DetailButton, DetailFooter, DetailHeader, Tiles } from './workload-detail';
import { actionItems, viewPodsItem } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;

const columns: ListColumn<ReplicaSetSummary>[] = [
  ...replicaColumns<ReplicaSetSummary>(
    (r) => ({ desired: n(r.desiredReplicas), current: n(r.currentReplicas), ready: n(r.readyReplicas) }),
    'replicas',
  ),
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
      <DetailFooter
        conditions={r.conditions}
        emptyText="No ReplicaSet conditions reported."
        statusTone={(c) => (c.status === 'True' ? 'critical' : 'healthy')}
        selector={r.selector}
        images={r.images}
        labels={r.labels}
      />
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
        commands: (at) => replicaSetCommands(at, r),
      })}
      emptyState={(i) => workloadEmptyState(entry.empty!, i)}
      bulkActions={(selected, clear) => (
        <BulkButtons kind="ReplicaSet" actions={['delete']} selected={selected} clear={clear} />
      )}
    />
  );
}
