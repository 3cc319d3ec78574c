'use client';

// The StatefulSets screen: replica and revision counts, the governing
// service, update strategy and volume claim retention.

import { Database } from 'lucide-react';
import { viewPods, workloadEmptyState, type ListColumn } from '@/features/list-frame';
import type { StatefulSetSummary } from '@/lib/engine-api';
import { useWorkloadList } from '../hooks/use-workload-list';
import { statefulSetCommands } from '../lib/workload-commands';
import { statefulSetNotes, statefulSetProperties, strategyChipText } from '../lib/workload-details';
import { statefulSetsKind as entry } from '../lib/workload-kinds';
import { statefulSetMenu } from '../lib/workload-menus';
import { BulkButtons } from './bulk-buttons';
import { ChipCell, CountCell, Faded, replicaColumns } from './workload-cells';
import { Chip, DetailBody, DetailButton, DetailFooter, DetailHeader, Note, Properties, Tiles } from './workload-detail';
import { actionItems, viewPodsItem } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;

const columns: ListColumn<StatefulSetSummary>[] = [
  ...replicaColumns<StatefulSetSummary>(
    (r) => ({ desired: n(r.desiredReplicas), current: n(r.currentReplicas), ready: n(r.readyReplicas) }),
    'replicas',
  ),
  {
    id: 'updated',
    header: 'Updated',
    cell: (r) => (
      <CountCell
        value={n(r.updatedReplicas)}
        off={n(r.updatedReplicas) < n(r.desiredReplicas)}
        tooltip={`${n(r.updatedReplicas)} of ${n(r.desiredReplicas)} replicas updated`}
      />
    ),
  },
  {
    id: 'service',
    header: 'Service',
    cell: (r) =>
      r.serviceName ? <ChipCell text={r.serviceName} tooltip={`Service: ${r.serviceName}`} /> : <Faded>none</Faded>,
  },
];

function StatefulSetDetail({ r }: { r: StatefulSetSummary }) {
  return (
    <DetailBody>
      <DetailHeader
        icon={Database}
        title="StatefulSet Details"
        actions={
          <DetailButton
            label="View Pods"
            onClick={() =>
              viewPods({ kind: 'StatefulSet', name: r.name, namespace: r.namespace, selector: r.selector })
            }
          />
        }
      >
        {r.serviceName ? <Chip>Service: {r.serviceName}</Chip> : null}
        <Chip>{strategyChipText(r)}</Chip>
      </DetailHeader>
      <Tiles
        tiles={[
          { label: 'Desired', value: n(r.desiredReplicas) },
          { label: 'Current', value: n(r.currentReplicas) },
          { label: 'Ready', value: n(r.readyReplicas) },
          { label: 'Updated', value: n(r.updatedReplicas) },
          { label: 'Available', value: n(r.availableReplicas) },
        ]}
      />
      <Properties cells={statefulSetProperties(r)} />
      {statefulSetNotes(r).map((note) => (
        <Note key={note} tone="warning">
          {note}
        </Note>
      ))}
      <DetailFooter
        conditions={r.conditions}
        emptyText="No StatefulSet conditions reported."
        statusTone={() => 'plain'}
        selector={r.selector}
        images={r.images}
        labels={r.labels}
      />
    </DetailBody>
  );
}

export function StatefulSetsView() {
  const list = useWorkloadList('statefulSets');
  return (
    <WorkloadScreen
      entry={entry}
      testId="statefulsets-view"
      {...list}
      loadOnDisplay
      columns={columns}
      detail={(r) => <StatefulSetDetail r={r} />}
      menu={(r) => ({
        items: [viewPodsItem('StatefulSet', r), ...actionItems('StatefulSet', r, statefulSetMenu(r))],
        commands: (at) => statefulSetCommands(at, r),
      })}
      emptyState={(i) => workloadEmptyState(entry.empty!, i)}
      bulkActions={(selected, clear) => (
        <BulkButtons kind="StatefulSet" actions={['restart', 'delete']} selected={selected} clear={clear} />
      )}
    />
  );
}
