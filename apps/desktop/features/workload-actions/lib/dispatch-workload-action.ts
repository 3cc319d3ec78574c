// Which store action runs a workload request. Resolves with the created
// Job's name for a trigger, else with the empty text; rejects with the
// engine's error.

import type { WorkloadActionRequest, WorkloadActions } from '@/stores/cluster-store';

export async function dispatchWorkloadAction(
  actions: WorkloadActions,
  r: WorkloadActionRequest,
  replicas: number,
): Promise<string> {
  const target = { namespace: r.namespace, name: r.name, ...(r.context ? { contextName: r.context } : {}) };
  switch (r.kind) {
    case 'Deployment':
      if (r.action === 'scale') await actions.scaleDeployment({ ...target, replicas });
      else if (r.action === 'restart') await actions.restartDeployment(target);
      else await actions.deleteDeployment(target);
      return '';
    case 'ReplicaSet':
      if (r.action === 'scale') await actions.scaleReplicaSet({ ...target, replicas });
      else await actions.deleteReplicaSet(target);
      return '';
    case 'StatefulSet':
      if (r.action === 'scale') await actions.scaleStatefulSet({ ...target, replicas });
      else if (r.action === 'restart') await actions.restartStatefulSet(target);
      else await actions.deleteStatefulSet(target);
      return '';
    case 'DaemonSet':
      if (r.action === 'restart') await actions.restartDaemonSet(target);
      else await actions.deleteDaemonSet(target);
      return '';
    case 'Job':
      await actions.deleteJob(target);
      return '';
    case 'CronJob':
      if (r.action === 'suspend') await actions.suspendCronJob(target);
      else if (r.action === 'resume') await actions.resumeCronJob(target);
      else if (r.action === 'trigger') return actions.triggerCronJob(target);
      else await actions.deleteCronJob(target);
      return '';
  }
}
