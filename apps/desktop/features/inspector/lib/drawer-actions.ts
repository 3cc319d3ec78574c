// The actions that leave the drawer for another view or dialog: filtered
// pod and job views, and the workload dialogs of the header and panels.

import { toast } from 'sonner';
import { viewPods } from '@/features/list-frame';
import { useClusterStore } from '@/stores/cluster-store';
import { useTabStore } from '@/stores/tab-store';
import type { WorkloadActionRequest, WorkloadKind, WorkloadVerb } from '@/stores/cluster/state';
import type { SelectedResource } from './selected-resource';

const store = () => useClusterStore.getState();
const openTab = (id: string, title: string, icon?: string) =>
  useTabStore.getState().openTab({ id, title, ...(icon ? { icon } : {}), closable: true });

type Data = Record<string, unknown>;

// Row members as the dialog's request types them; anything else is left out.
const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
const count = (v: unknown) => (typeof v === 'number' ? v : undefined);

// Each leaves the drawer through the discard guard, as its close button does.
export function filterPodsForNode(node: string) {
  store().leaveInspector(() => {
    store().setCurrentNamespace('all');
    store().setPodNodeFilter(node);
    void store().loadPods('all');
    openTab('pods', `Pods (${node})`, 'Box');
    toast.info(`Filtered pods view to node: ${node}`);
  });
}

export function viewAllPods() {
  store().leaveInspector(() => {
    store().setCurrentNamespace('all');
    store().setPodNodeFilter(null);
    void store().loadPods('all');
    openTab('pods', 'Pods', 'Box');
  });
}

export function viewWorkloadPods(r: SelectedResource) {
  store().leaveInspector(() =>
    viewPods({
      kind: r.kind,
      name: r.name,
      namespace: r.namespace,
      selector: r.data.selector as Record<string, string> | null | undefined,
    }),
  );
}

export function viewCronJobJobs(r: SelectedResource) {
  store().leaveInspector(() => {
    store().setJobOwnerFilter({ namespace: r.namespace, name: r.name });
    store().setJobsViewMode('jobs');
    void store().loadJobs(r.namespace);
    openTab('jobs', 'Jobs & CronJobs');
    toast.info(`Showing Jobs owned by CronJob '${r.namespace}/${r.name}'`);
  });
}

const statefulSetFields = (d: Data) => ({
  serviceName: text(d.serviceName),
  podManagementPolicy: text(d.podManagementPolicy),
  updateStrategy: text(d.updateStrategy),
  partition: count(d.partition),
  maxUnavailable: text(d.maxUnavailable),
  pvcRetentionWhenDeleted: text(d.persistentVolumeClaimRetentionWhenDeleted),
  pvcRetentionWhenScaled: text(d.persistentVolumeClaimRetentionWhenScaled),
});
const daemonSetFields = (d: Data) => ({
  updateStrategy: text(d.updateStrategy),
  maxUnavailable: text(d.maxUnavailable),
  maxSurge: text(d.maxSurge),
});
const cronJobFields = (d: Data) => ({
  schedule: text(d.schedule),
  suspend: d.suspend === true,
  concurrencyPolicy: text(d.concurrencyPolicy),
});

const base = (r: SelectedResource, action: WorkloadVerb): WorkloadActionRequest => ({
  kind: r.kind as WorkloadKind,
  action,
  name: r.name,
  namespace: r.namespace,
});

export function scaleWorkload(r: SelectedResource) {
  const replicas = typeof r.data.desiredReplicas === 'number' ? r.data.desiredReplicas : 1;
  store().openWorkloadAction({
    ...base(r, 'scale'),
    replicas,
    ...(r.kind === 'ReplicaSet' ? { ownerDeployment: text(r.data.ownerDeployment) } : {}),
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
  const extra: Partial<WorkloadActionRequest> =
    r.kind === 'ReplicaSet'
      ? { ownerDeployment: text(r.data.ownerDeployment) }
      : r.kind === 'StatefulSet'
        ? statefulSetFields(r.data)
        : r.kind === 'DaemonSet'
          ? daemonSetFields(r.data)
          : r.kind === 'Job'
            ? { ownerCronJob: text(r.data.ownerCronJob), active: count(r.data.active) }
            : r.kind === 'CronJob'
              ? cronJobFields(r.data)
              : {};
  store().openWorkloadAction({ ...base(r, 'delete'), ...extra });
}

export function cronJobAction(r: SelectedResource, action: 'trigger' | 'suspend-toggle') {
  const verb = action === 'trigger' ? 'trigger' : r.data.suspend ? 'resume' : 'suspend';
  store().openWorkloadAction({ ...base(r, verb), ...cronJobFields(r.data) });
}
