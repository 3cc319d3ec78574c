'use client';

// The Deployments screen: rollout health filters, a rollout detail section
// per row, and the deployment actions.

import { CreateButton } from '@/features/list-frame';
import { useActionAccess } from '@/features/permissions/hooks/use-action-access';
import { actionNeeds } from '@/features/permissions/lib/action-access';
import { resourceActions } from '@/features/resource-list/hooks/use-resource-actions';
import { useClusterStore } from '@/stores/cluster-store';
import { kubectlTargetOf } from '@/stores/cluster/kubectl-target';
import { ClipboardCopy, Eye, Layers } from 'lucide-react';
import { viewPods, workloadEmptyState, type ListColumn } from '@/features/list-frame';
import type { DeploymentSummary } from '@/lib/engine-api';
import { useWorkloadList } from '../hooks/use-workload-list';
import { deploymentCommands, rolloutRestartLines } from '../lib/workload-commands';
import { deploymentsKind as entry } from '../lib/workload-kinds';
import { deploymentMenu } from '../lib/workload-menus';
import { copyToClipboard } from './copy-button';
import { CountCell, ReadyCell } from './workload-cells';
import { Chip, DetailBody, DetailButton, DetailFooter, DetailHeader, Tiles } from './workload-detail';
import { actionItems, viewPodsItem } from './workload-menu-items';
import { WorkloadScreen } from './workload-screen';

const n = (v: number | undefined) => v ?? 0;
const toViewPods = (d: DeploymentSummary) =>
  viewPods({ kind: 'Deployment', name: d.name, namespace: d.namespace, selector: d.selector });

const columns: ListColumn<DeploymentSummary>[] = [
  {
    id: 'ready',
    header: 'Ready',
    sortField: 'ready',
    priority: 2,
    width: 64,
    cell: (d) => (
      <ReadyCell
        text={d.ready}
        ready={n(d.readyReplicas)}
        desired={n(d.desiredReplicas)}
        tooltip={`${n(d.readyReplicas)} of ${n(d.desiredReplicas)} replicas ready`}
      />
    ),
  },
  {
    id: 'updated',
    header: 'Up-to-date',
    width: 88,
    cell: (d) => (
      <CountCell
        value={`${n(d.updatedReplicas)}/${n(d.desiredReplicas)}`}
        off={n(d.updatedReplicas) < n(d.desiredReplicas)}
        tooltip={`${n(d.updatedReplicas)} of ${n(d.desiredReplicas)} replicas updated`}
      />
    ),
  },
  {
    id: 'available',
    header: 'Available',
    width: 80,
    cell: (d) => (
      <CountCell
        value={`${n(d.availableReplicas)}/${n(d.desiredReplicas)}`}
        off={n(d.availableReplicas) < n(d.desiredReplicas)}
        tooltip={`${n(d.availableReplicas)} of ${n(d.desiredReplicas)} replicas available`}
      />
    ),
  },
  {
    id: 'strategy',
    header: 'Strategy',
    width: 110,
    cell: (d) => (d.strategy ? <Chip>{d.strategy}</Chip> : null),
  },
];

function DeploymentDetail({ d }: { d: DeploymentSummary }) {
  const desired = n(d.desiredReplicas);
  const below = (v: number | undefined) => (n(v) < desired ? 'warning' : 'healthy');
  return (
    <DetailBody>
      <DetailHeader
        icon={Layers}
        title="Rollout Status"
        actions={<DetailButton label="View Pods" onClick={() => toViewPods(d)} />}
      >
        {d.strategy ? <Chip>{d.strategy}</Chip> : null}
        {d.revision ? <span className="text-[11px] text-muted">Revision {d.revision}</span> : null}
        <span className="text-[11px] text-muted">
          Observed generation {n(d.observedGeneration)} / {n(d.generation)}
        </span>
      </DetailHeader>
      <Tiles
        tiles={[
          { label: 'Desired', value: desired },
          { label: 'Ready', value: n(d.readyReplicas), tone: below(d.readyReplicas) },
          { label: 'Up-to-date', value: n(d.updatedReplicas), tone: below(d.updatedReplicas) },
          { label: 'Available', value: n(d.availableReplicas), tone: below(d.availableReplicas) },
          {
            label: 'Unavailable',
            value: n(d.unavailableReplicas),
            tone: n(d.unavailableReplicas) > 0 ? 'critical' : 'muted',
          },
        ]}
      />
      <DetailFooter
        conditions={d.conditions}
        emptyText="No deployment conditions reported."
        statusTone={(c) => (c.status === 'True' ? (c.type === 'Progressing' ? 'pending' : 'healthy') : 'critical')}
        selector={d.selector}
        images={d.images}
      />
    </DetailBody>
  );
}

export function DeploymentsView() {
  const list = useWorkloadList('deployments');
  const namespace = useClusterStore((s) => s.currentNamespace);
  // With all namespaces shown, the editor starts a new Deployment in "default".
  const createRefusal = useActionAccess(namespace === 'all' ? 'default' : namespace)(
    actionNeeds('Deployment', 'create'),
  );
  return (
    <WorkloadScreen
      entry={entry}
      toolbarActions={
        <CreateButton
          noun="Deployment"
          testId="deployments-create"
          deniedReason={createRefusal}
          onClick={() => resourceActions.createResource('Deployment', namespace)}
        />
      }
      testId="deployments-view"
      tour="deployments"
      {...list}
      loadOnDisplay
      expandLabels={{ expand: 'Expand rollout details', collapse: 'Collapse rollout details' }}
      columns={columns}
      detail={(d) => <DeploymentDetail d={d} />}
      menu={(d) => ({
        items: [viewPodsItem('Deployment', d), ...actionItems('Deployment', d, deploymentMenu(d))],
        commands: (at) => deploymentCommands(at, d),
      })}
      emptyState={(i) => workloadEmptyState(entry.empty!, i)}
      hintText={(ns, loaded) => `No deployments in namespace "${ns}" (${loaded} deployments available in cluster)`}
      bulkActions={(selected) => (
        <>
          {selected.length === 1 ? (
            <button
              type="button"
              onClick={() => toViewPods(selected[0]!)}
              className="flex items-center gap-1 rounded-md border border-border px-2 py-1 hover:bg-surface-hover"
            >
              <Eye className="size-3" /> View Pods
            </button>
          ) : null}
          <button
            type="button"
            onClick={() => {
              const k = selected.length;
              void copyToClipboard(
                rolloutRestartLines(kubectlTargetOf(useClusterStore.getState()), selected),
                `Copied ${k} rollout restart command${k > 1 ? 's' : ''}`,
              );
            }}
            className="flex items-center gap-1 rounded-md border border-border px-2 py-1 hover:bg-surface-hover"
          >
            <ClipboardCopy className="size-3" /> Copy Restart Commands
          </button>
        </>
      )}
    />
  );
}
