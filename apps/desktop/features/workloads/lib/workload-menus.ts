// The action items of each workload screen's row menu: title, one-line
// detail, and the request each opens in the workload action dialog (or, for
// "Edit YAML", the inspector's editor).

import type {
  CronJobSummary,
  DaemonSetSummary,
  DeploymentSummary,
  JobSummary,
  ReplicaSetSummary,
  StatefulSetSummary,
} from '@/lib/engine-api';
import type { WorkloadActionRequest } from '@/stores/cluster-store';

export interface MenuAction {
  title: string;
  detail: string;
  destructive?: boolean;
  // The dialog request, or "edit" for the inspector's editor.
  opens: WorkloadActionRequest | 'edit';
}

export function deploymentMenu(row: DeploymentSummary): MenuAction[] {
  const ref = { kind: 'Deployment', name: row.name, namespace: row.namespace } as const;
  return [
    { title: 'Edit YAML', detail: 'Open the live manifest in the resource editor', opens: 'edit' },
    {
      title: 'Scale Replicas',
      detail: 'Set spec.replicas without deleting the Deployment',
      opens: { ...ref, action: 'scale', replicas: row.desiredReplicas ?? 0 },
    },
    {
      title: 'Restart Rollout',
      detail: 'Patch the pod template and roll pods by strategy',
      opens: { ...ref, action: 'restart' },
    },
    {
      title: 'Delete Deployment',
      detail: 'Cascade delete its ReplicaSets and Pods',
      destructive: true,
      opens: { ...ref, action: 'delete' },
    },
  ];
}

export function replicaSetMenu(row: ReplicaSetSummary): MenuAction[] {
  const owner = row.ownerDeployment || undefined;
  const ref = { kind: 'ReplicaSet', name: row.name, namespace: row.namespace, ownerDeployment: owner } as const;
  return [
    {
      title: 'Scale Replicas',
      detail: owner
        ? 'Set replicas; the owner Deployment may reconcile it back'
        : 'Set replicas; the controller adds or removes pods',
      opens: { ...ref, action: 'scale', replicas: row.desiredReplicas ?? 0 },
    },
    {
      title: 'Delete ReplicaSet',
      detail: owner ? 'Delete its pods; the owner Deployment may recreate it' : 'Delete this ReplicaSet and its pods',
      destructive: true,
      opens: { ...ref, action: 'delete' },
    },
  ];
}

export function statefulSetMenu(row: StatefulSetSummary): MenuAction[] {
  const ref = {
    kind: 'StatefulSet',
    name: row.name,
    namespace: row.namespace,
    serviceName: row.serviceName,
    podManagementPolicy: row.podManagementPolicy,
    updateStrategy: row.updateStrategy,
    partition: row.partition,
    maxUnavailable: row.maxUnavailable,
    pvcRetentionWhenDeleted: row.persistentVolumeClaimRetentionWhenDeleted,
    pvcRetentionWhenScaled: row.persistentVolumeClaimRetentionWhenScaled,
  } as const;
  const partition = row.partition ?? 0;
  return [
    {
      title: 'Scale Replicas',
      detail:
        row.persistentVolumeClaimRetentionWhenScaled === 'Delete'
          ? 'Set replicas; PVCs for removed pods are deleted'
          : `Set replicas; pods follow ${row.podManagementPolicy ?? 'OrderedReady'}`,
      opens: { ...ref, action: 'scale', replicas: row.desiredReplicas ?? 0 },
    },
    {
      title: 'Restart Rollout',
      detail:
        row.updateStrategy === 'OnDelete'
          ? 'Patch template; update pods manually (OnDelete)'
          : partition > 0
            ? `Rolling update; partition ${partition}`
            : 'Patch pod template and roll pods by strategy',
      opens: { ...ref, action: 'restart' },
    },
    {
      title: 'Delete StatefulSet',
      detail:
        row.persistentVolumeClaimRetentionWhenDeleted === 'Delete'
          ? 'Delete pods and volume claim templates'
          : 'Delete pods; persistent volume claims are retained',
      destructive: true,
      opens: { ...ref, action: 'delete' },
    },
  ];
}

export function daemonSetMenu(row: DaemonSetSummary): MenuAction[] {
  const ref = {
    kind: 'DaemonSet',
    name: row.name,
    namespace: row.namespace,
    updateStrategy: row.updateStrategy,
    maxUnavailable: row.maxUnavailable,
    maxSurge: row.maxSurge,
  } as const;
  return [
    {
      title: 'Restart Rollout',
      detail:
        row.updateStrategy === 'OnDelete'
          ? 'Patch template; update pods manually (OnDelete)'
          : 'Patch template and roll pods node by node',
      opens: { ...ref, action: 'restart' },
    },
    {
      title: 'Delete DaemonSet',
      detail: 'Delete daemon pods on every matching node',
      destructive: true,
      opens: { ...ref, action: 'delete' },
    },
  ];
}

export function jobMenu(row: JobSummary): MenuAction[] {
  const owner = row.ownerCronJob || undefined;
  return [
    {
      title: 'Delete Job',
      detail: owner ? `Delete this Job; CronJob '${owner}' remains` : 'Delete this Job and its pod history',
      destructive: true,
      opens: {
        kind: 'Job',
        action: 'delete',
        name: row.name,
        namespace: row.namespace,
        ownerCronJob: owner,
        active: row.active ?? 0,
      },
    },
  ];
}

export function cronJobRequest(row: CronJobSummary, action: WorkloadActionRequest['action']): WorkloadActionRequest {
  return {
    kind: 'CronJob',
    action,
    name: row.name,
    namespace: row.namespace,
    schedule: row.schedule,
    suspend: row.suspend ?? false,
    concurrencyPolicy: row.concurrencyPolicy,
  };
}

export function cronJobMenu(row: CronJobSummary): MenuAction[] {
  return [
    { title: 'Trigger Now', detail: 'Create a one-off Job from this template', opens: cronJobRequest(row, 'trigger') },
    row.suspend
      ? { title: 'Resume Schedule', detail: 'Resume future scheduled runs', opens: cronJobRequest(row, 'resume') }
      : {
          title: 'Suspend Schedule',
          detail: 'Stop creating new Jobs; running Jobs continue',
          opens: cronJobRequest(row, 'suspend'),
        },
    {
      title: 'Delete CronJob',
      detail: 'Delete this schedule and its owned Jobs',
      destructive: true,
      opens: cronJobRequest(row, 'delete'),
    },
  ];
}
