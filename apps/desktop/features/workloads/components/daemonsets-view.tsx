'use client';

// The DaemonSets screen: node counts, node selector and update strategy.

import { Boxes } from 'lucide-react';
import { viewPods, workloadEmptyState, type ListColumn } from '@/features/list-frame';
import type { DaemonSetSummary } from '@/lib/engine-api';
import { useWorkloadList } from '../hooks/use-workload-list';
import { daemonSetCommands } from '../lib/workload-commands';
import { daemonSetProperties, daemonSetStrategyText, nodeSelectorChip } from '../lib/workload-details';
import { daemonSetsKind as entry } from '../lib/workload-kinds';
import { daemonSetMenu } from '../lib/workload-menus';
import { BulkButtons } from './bulk-buttons';
import { CountCell, Faded, replicaColumns } from './workload-cells';
import { Chip, DetailBody, DetailButton, DetailFooter, DetailHeader, Note, Properties, Tiles } from './workload-detail';
import { Tooltip } from '@/components/ui';
import { actionItems, viewPodsItem } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;
const desiredOf = (r: DaemonSetSummary) => n(r.desiredNumberScheduled);

const columns: ListColumn<DaemonSetSummary>[] = [
  ...replicaColumns<DaemonSetSummary>(
    (r) => ({ desired: desiredOf(r), current: n(r.currentNumberScheduled), ready: n(r.numberReady) }),
    'nodes',
  ),
  {
    id: 'updated',
    header: 'Up-to-date',
    cell: (r) => (
      <CountCell
        value={n(r.updatedNumberScheduled)}
        off={n(r.updatedNumberScheduled) < desiredOf(r)}
        tooltip={`${n(r.updatedNumberScheduled)} of ${desiredOf(r)} nodes up-to-date`}
      />
    ),
  },
  {
    id: 'available',
    header: 'Available',
    cell: (r) => (
      <CountCell
        value={n(r.numberAvailable)}
        off={n(r.numberAvailable) < desiredOf(r)}
        tooltip={`${n(r.numberAvailable)} of ${desiredOf(r)} nodes available`}
      />
    ),
  },
  {
    id: 'nodeSelector',
    header: 'Node Selector',
    cell: (r) => {
      const chip = nodeSelectorChip(r);
      return chip ? (
        <Tooltip content={chip.tooltip}>
          <span className="inline-flex max-w-44">
            <Chip>{chip.text}</Chip>
          </span>
        </Tooltip>
      ) : (
        <Faded>all nodes</Faded>
      );
    },
  },
];

function DaemonSetDetail({ r }: { r: DaemonSetSummary }) {
  const misscheduled = n(r.numberMisscheduled);
  return (
    <DetailBody>
      <DetailHeader
        icon={Boxes}
        title="DaemonSet Details"
        actions={
          <DetailButton
            label="View Pods"
            onClick={() => viewPods({ kind: 'DaemonSet', name: r.name, namespace: r.namespace, selector: r.selector })}
          />
        }
      >
        <Chip>{daemonSetStrategyText(r)}</Chip>
      </DetailHeader>
      <Tiles
        tiles={[
          { label: 'Desired', value: desiredOf(r) },
          { label: 'Current', value: n(r.currentNumberScheduled) },
          { label: 'Ready', value: n(r.numberReady) },
          { label: 'Up-to-date', value: n(r.updatedNumberScheduled) },
          { label: 'Available', value: n(r.numberAvailable) },
          {
            label: 'Unavailable',
            value: n(r.numberUnavailable),
            tone: n(r.numberUnavailable) > 0 ? 'critical' : 'muted',
          },
          { label: 'Misscheduled', value: misscheduled, tone: misscheduled > 0 ? 'critical' : 'muted' },
        ]}
      />
      <Properties cells={daemonSetProperties(r)} />
      {r.updateStrategy === 'OnDelete' ? (
        <Note tone="warning">
          OnDelete strategy: a rollout patches the template, but pods update only when you delete them.
        </Note>
      ) : null}
      {misscheduled > 0 ? (
        <Note tone="critical">{misscheduled} pod(s) are running on nodes that should not run this DaemonSet.</Note>
      ) : null}
      <DetailFooter
        conditions={r.conditions}
        emptyText="No DaemonSet conditions reported."
        statusTone={() => 'plain'}
        selector={r.selector}
        images={r.images}
        labels={r.labels}
      />
    </DetailBody>
  );
}

export function DaemonSetsView() {
  const list = useWorkloadList('daemonSets');
  return (
    <WorkloadScreen
      entry={entry}
      testId="daemonsets-view"
      {...list}
      loadOnDisplay
      columns={columns}
      detail={(r) => <DaemonSetDetail r={r} />}
      menu={(r) => ({
        items: [viewPodsItem('DaemonSet', r), ...actionItems('DaemonSet', r, daemonSetMenu(r))],
        commands: (at) => daemonSetCommands(at, r),
      })}
      emptyState={(i) => workloadEmptyState(entry.empty!, i)}
      bulkActions={(selected, clear) => (
        <BulkButtons kind="DaemonSet" actions={['restart', 'delete']} selected={selected} clear={clear} />
      )}
    />
  );
}
