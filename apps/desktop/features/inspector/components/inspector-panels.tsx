'use client';

import { useEffect } from 'react';
import { AccessPanel } from '@/features/inspector-panels/components/access-panel';
import { ConfigStoragePanel } from '@/features/inspector-panels/components/config-storage-panel';
import { CrdInstancesPanel } from '@/features/inspector-panels/components/crd-instances-panel';
import { NetworkingPanel, type NetworkingKind } from '@/features/inspector-panels/components/networking-panel';
import { NodePanel } from '@/features/inspector-panels/components/node-panel';
import { PodConditionsPanel } from '@/features/inspector-panels/components/pod-conditions-panel';
import { PodContainersPanel } from '@/features/inspector-panels/components/pod-containers-panel';
import { PodEventsPanel } from '@/features/inspector-panels/components/pod-events-panel';
import { PodOverviewPanel } from '@/features/inspector-panels/components/pod-overview-panel';
import { WorkloadConditionsPanel } from '@/features/inspector-panels/components/workload-conditions-panel';
import {
  CronJobPanel,
  DaemonSetPanel,
  JobPanel,
  ReplicaWorkloadPanel,
  type Refusal,
} from '@/features/inspector-panels/components/workload-panels';
import type { PodSummary, SummaryRow } from '@/lib/engine-api';
import { editTargetFor } from '@/lib/resources/resource-kinds';
import { useClusterStore } from '@/stores/cluster-store';
import {
  cronJobAction,
  deleteWorkload,
  filterPodsForNode,
  restartWorkload,
  scaleWorkload,
  viewAllPods,
  viewCronJobJobs,
  viewWorkloadPods,
} from '../lib/drawer-actions';
import { kindGroup, workloadConditions, type SelectedResource } from '../lib/selected-resource';
import { useInspectorAccess } from '../hooks/use-inspector-access';
import type { InspectorContentProps } from './inspector-content';

type Condition = Parameters<typeof WorkloadConditionsPanel>[0]['conditions'][number];
type AccessKind = Parameters<typeof AccessPanel>[0]['kind'];
type ConfigStorageKind = Parameters<typeof ConfigStoragePanel>[0]['kind'];

const store = () => useClusterStore.getState();

function openDelete(r: SelectedResource) {
  const target = editTargetFor(r.kind, r.name, r.namespace);
  if (!target) return;
  const { mode: _mode, ...ref } = target;
  store().openDeleteResource(ref);
}

function runServiceDiagnostics(target: { serviceName: string; namespace: string }) {
  store().openServiceDiagnostics(target);
}

function NodeContent({ resource }: { resource: SelectedResource }) {
  const pods = useClusterStore((s) => s.pods);
  const nodePods = pods.toArray().filter((p) => p.nodeName?.toLowerCase() === resource.name.toLowerCase());
  // A node's pods need the pod list; it is read once when the drawer finds it empty.
  useEffect(() => {
    if (store().pods.size === 0) void store().loadPods('all');
  }, [resource.name]);
  return (
    <NodePanel
      node={{ ...resource.data, name: resource.name }}
      nodePods={nodePods}
      onFilterPodsForNode={filterPodsForNode}
      onOpenInspector={(pod) => store().openInspector(pod)}
      onViewAllPods={viewAllPods}
    />
  );
}

function WorkloadOverview({ resource: r, refusal }: { resource: SelectedResource; refusal: Refusal }) {
  const row = r.data as SummaryRow;
  switch (r.kind) {
    case 'DaemonSet':
      return (
        <DaemonSetPanel
          row={row}
          onViewPods={() => viewWorkloadPods(r)}
          onRestart={() => restartWorkload(r)}
          onDelete={() => deleteWorkload(r)}
          refusal={refusal}
        />
      );
    case 'Job':
      return (
        <JobPanel
          row={row}
          onViewPods={() => viewWorkloadPods(r)}
          onDelete={() => deleteWorkload(r)}
          refusal={refusal}
        />
      );
    case 'CronJob':
      return (
        <CronJobPanel
          row={row}
          onViewJobs={() => viewCronJobJobs(r)}
          onTrigger={() => cronJobAction(r, 'trigger')}
          onToggleSuspend={() => cronJobAction(r, 'suspend-toggle')}
          onDelete={() => deleteWorkload(r)}
          refusal={refusal}
        />
      );
    default:
      return (
        <ReplicaWorkloadPanel
          kind={r.kind as 'Deployment' | 'ReplicaSet' | 'StatefulSet'}
          row={row}
          onViewPods={() => viewWorkloadPods(r)}
          onScale={() => scaleWorkload(r)}
          {...(r.kind === 'Deployment' || r.kind === 'StatefulSet' ? { onRestart: () => restartWorkload(r) } : {})}
          onDelete={() => deleteWorkload(r)}
          refusal={refusal}
        />
      );
  }
}

function usePodNodeCIDR(pod: SelectedResource['data']): string | undefined {
  const overview = useClusterStore((s) => s.clusterOverview);
  const node = typeof pod.nodeName === 'string' ? pod.nodeName : '';
  if (!node) return undefined;
  const found = overview?.nodes?.find((n) => n.name === node) as { podCIDR?: string } | undefined;
  return found?.podCIDR || undefined;
}

function PodContent({ resource: r, tab, events, eventsLoading, eventsError }: InspectorContentProps) {
  const pod = r.data as PodSummary;
  const podNodeCIDR = usePodNodeCIDR(r.data);
  switch (tab) {
    case 'containers':
      return <PodContainersPanel pod={pod} />;
    case 'conditions':
      return <PodConditionsPanel kind={r.kind} conditions={r.data.conditions as Condition[] | null | undefined} />;
    case 'events':
      return <PodEventsPanel events={events} loading={eventsLoading} error={eventsError} namespace={r.namespace} />;
    default:
      return <PodOverviewPanel pod={pod} status={r.status} {...(podNodeCIDR ? { podNodeCIDR } : {})} />;
  }
}

// The overview, conditions, containers, events and instances tabs, and the
// node panel: the per-kind panels, with the drawer's actions.
export function InspectorPanels(props: InspectorContentProps) {
  const { resource: r, tab, onSelectTab } = props;
  const refusal = useInspectorAccess(r);
  const row = r.data as SummaryRow;
  switch (kindGroup(r.kind)) {
    case 'node':
      return <NodeContent resource={r} />;
    case 'workload':
      return tab === 'conditions' ? (
        <WorkloadConditionsPanel kind={r.kind} conditions={workloadConditions(r) as Condition[]} />
      ) : (
        <WorkloadOverview resource={r} refusal={refusal} />
      );
    case 'networking':
      return (
        <NetworkingPanel
          kind={r.kind as NetworkingKind}
          row={row}
          status={r.status}
          onEditYaml={() => onSelectTab('edit')}
          onDelete={() => openDelete(r)}
          deleteDenied={refusal('delete')}
          onRunDiagnostics={runServiceDiagnostics}
        />
      );
    case 'config':
      return (
        <ConfigStoragePanel
          kind={r.kind as ConfigStorageKind}
          row={row}
          status={r.status}
          {...(r.kind === 'Secret' ? { onReveal: () => onSelectTab('edit') } : {})}
        />
      );
    case 'access':
      return tab === 'instances' && r.kind === 'CustomResourceDefinition' ? (
        <CrdInstancesPanel crd={row} />
      ) : (
        <AccessPanel kind={r.kind as AccessKind} row={row} status={r.status} />
      );
    case 'pod':
      return <PodContent {...props} />;
  }
}
