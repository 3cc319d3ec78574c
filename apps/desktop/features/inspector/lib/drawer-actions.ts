// The actions that leave the drawer for another view or dialog: filtered
// pod and job views, and the workload dialogs of the header and panels.

import { toast } from 'sonner';
import { selectorToText } from '@/features/workloads/lib/pod-health';
import { useClusterStore } from '@/stores/cluster-store';
import { useTabStore } from '@/stores/tab-store';
import type { SelectedResource } from './selected-resource';

const store = () => useClusterStore.getState();
const openTab = (id: string, title: string, icon?: string) =>
  useTabStore.getState().openTab({ id, title, ...(icon ? { icon } : {}), closable: true });

type Data = Record<string, unknown>;

export function filterPodsForNode(node: string) {
  store().setCurrentNamespace('all');
  store().setPodNodeFilter(node);
  void store().loadPods('all');
  openTab('pods', `Pods (${node})`, 'Box');
  toast.info(`Filtered pods view to node: ${node}`);
  store().closeInspector();
}

export function viewAllPods() {
  store().setCurrentNamespace('all');
  store().setPodNodeFilter(null);
  void store().loadPods('all');
  openTab('pods', 'Pods', 'Box');
  store().closeInspector();
}

export function viewWorkloadPods(r: SelectedResource) {
  const selector = selectorToText(r.data.selector as Record<string, string> | null | undefined);
  const namespace = r.namespace;
  store().setCurrentNamespace(namespace);
  store().setPodNodeFilter(null);
  store().setPodLabelFilter(selector || null, `${r.kind}: ${r.name}`);
  void store().loadPods(namespace);
  openTab('pods', 'Pods');
  toast.info(
    selector ? `Filtered pods by ${r.kind.toLowerCase()} '${r.name}'` : `Opened pods in namespace '${namespace}'`,
  );
  store().closeInspector();
}

export function viewCronJobJobs(r: SelectedResource) {
  store().setJobOwnerFilter(r.name);
  store().setJobsViewMode('jobs');
  void store().loadJobs(r.namespace);
  openTab('jobs', 'Jobs & CronJobs');
  toast.info(`Showing Jobs owned by CronJob '${r.name}'`);
  store().closeInspector();
}

const statefulSetFields = (d: Data) => ({
  serviceName: d.serviceName,
  podManagementPolicy: d.podManagementPolicy,
  updateStrategy: d.updateStrategy,
  partition: d.partition,
  maxUnavailable: d.maxUnavailable,
  pvcRetentionWhenDeleted: d.persistentVolumeClaimRetentionWhenDeleted,
  pvcRetentionWhenScaled: d.persistentVolumeClaimRetentionWhenScaled,
});
const daemonSetFields = (d: Data) => ({
  updateStrategy: d.updateStrategy,
  maxUnavailable: d.maxUnavailable,
  maxSurge: d.maxSurge,
});
const cronJobFields = (d: Data) => ({
  schedule: d.schedule,
  suspend: d.suspend,
  concurrencyPolicy: d.concurrencyPolicy,
});

const base = (r: SelectedResource, action: string) => ({ kind: r.kind, action, name: r.name, namespace: r.namespace });

export function scaleWorkload(r: SelectedResource) {
  const replicas = typeof r.data.desiredReplicas === 'number' ? r.data.desiredReplicas : 1;
  store().openWorkloadAction({
    ...base(r, 'scale'),
    replicas,
    ...(r.kind === 'ReplicaSet' ? { ownerDeployment: r.data.ownerDeployment } : {}),
    ...(r.kind === 'StatefulSet' ? statefulSetFields(r.data) : {}),
  });
}

export function restartWorkload(r: SelectedResource) {
  store().openWorkloadAction({
    ...base(r, 'restart'),
    ...(r.kind === 'StatefulSet' ? statefulSetFields(r.data) : {}),
    ...(r.kind === 'DaemonSet' ? daemonSetFields(r.data) : {}),
  });
}

export function deleteWorkload(r: SelectedResource) {
  const extra: Record<string, unknown> =
    r.kind === 'ReplicaSet'
      ? { ownerDeployment: r.data.ownerDeployment }
      : r.kind === 'StatefulSet'
        ? statefulSetFields(r.data)
        : r.kind === 'DaemonSet'
          ? daemonSetFields(r.data)
          : r.kind === 'Job'
            ? { ownerCronJob: r.data.ownerCronJob, active: r.data.active }
            : r.kind === 'CronJob'
              ? cronJobFields(r.data)
              : {};
  store().openWorkloadAction({ ...base(r, 'delete'), ...extra });
}

export function cronJobAction(r: SelectedResource, action: 'trigger' | 'suspend-toggle') {
  const verb = action === 'trigger' ? 'trigger' : r.data.suspend ? 'resume' : 'suspend';
  store().openWorkloadAction({ ...base(r, verb), ...cronJobFields(r.data) });
}
