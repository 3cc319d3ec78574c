// Changes to pods and workloads: each calls one engine method, then reloads
// the lists the change affects. A failed call rejects (no reload) and the
// dialog that started it reports the engine's message.

import { confirmed } from './confirmed';
import { markChanged } from './shared-loads';
import { rpc, type MethodName } from '@/lib/engine-api';
import type { ClusterState, GetState, WorkloadActions, WorkloadTarget } from './state';

type Reload = 'pods' | 'deployments' | 'replicaSets' | 'statefulSets' | 'daemonSets' | 'jobs' | 'cronJobs' | 'overview';

const loaders = {
  pods: 'loadPods',
  deployments: 'loadDeployments',
  replicaSets: 'loadReplicaSets',
  statefulSets: 'loadStatefulSets',
  daemonSets: 'loadDaemonSets',
  jobs: 'loadJobs',
  cronJobs: 'loadCronJobs',
} as const satisfies Record<Exclude<Reload, 'overview'>, keyof ClusterState>;

// Reloads one after another, in the order given, for the current context and
// namespace (a load for a context no longer shown drops its answer).
async function reload(get: GetState, lists: readonly Reload[]) {
  markChanged();
  for (const list of lists) {
    const state = get();
    if (list === 'overview') await state.loadClusterOverview();
    else await state[loaders[list]]();
  }
}

type Call = (method: MethodName, params: unknown) => Promise<unknown>;
const call = rpc as Call;

function action<P extends { contextName?: string }>(get: GetState, method: MethodName, reloads: readonly Reload[]) {
  return async (params: P): Promise<void> => {
    confirmed(method, await call(method, { ...params, contextName: params.contextName || get().currentContext }));
    await reload(get, reloads);
  };
}

// The method of one bulk target, or why the target fails without a call.
const bulkMethod = (kind: string, verb: string): { method: MethodName } | { refusal: string } => {
  switch (kind) {
    case 'ReplicaSet':
      return verb === 'delete'
        ? { method: 'replicasets.delete' }
        : { refusal: 'Bulk restart is not supported for ReplicaSets' };
    case 'StatefulSet':
      return { method: verb === 'restart' ? 'statefulsets.restart' : 'statefulsets.delete' };
    case 'DaemonSet':
      return { method: verb === 'restart' ? 'daemonsets.restart' : 'daemonsets.delete' };
    case 'Job':
      return { method: 'jobs.delete' };
    default:
      return { refusal: 'Unsupported bulk action kind' };
  }
};
const bulkReload: Record<string, Reload> = {
  ReplicaSet: 'replicaSets',
  StatefulSet: 'statefulSets',
  DaemonSet: 'daemonSets',
};

async function eachPod(
  get: GetState,
  pods: WorkloadTarget[],
  method: 'pods.delete' | 'pods.restart',
  extra: object,
  verb: string,
  contextName: string,
) {
  let succeeded = 0;
  let failed = 0;
  for (const pod of pods) {
    try {
      confirmed(method, await call(method, { contextName, namespace: pod.namespace, podName: pod.name, ...extra }));
      succeeded += 1;
    } catch (error) {
      console.error(`Failed to ${verb} pod ${pod.namespace}/${pod.name}:`, error);
      failed += 1;
    }
  }
  await reload(get, ['pods', 'overview']);
  return { succeeded, failed };
}

export const workloadActionsSlice = (get: GetState): WorkloadActions => ({
  getPodLogs: async (params) =>
    rpc('pods.logs', { ...params, contextName: params.contextName || get().currentContext }),
  execPod: async (params) => rpc('pods.exec', { ...params, contextName: params.contextName || get().currentContext }),
  deletePod: action(get, 'pods.delete', ['pods', 'overview']),
  restartPod: action(get, 'pods.restart', ['pods', 'overview']),
  restartDeployment: action(get, 'deployments.restart', ['deployments', 'replicaSets', 'overview']),
  scaleDeployment: action(get, 'deployments.scale', ['deployments', 'overview']),
  deleteDeployment: action(get, 'deployments.delete', ['deployments', 'replicaSets', 'overview']),
  scaleReplicaSet: action(get, 'replicasets.scale', ['replicaSets', 'overview']),
  deleteReplicaSet: action(get, 'replicasets.delete', ['replicaSets', 'overview']),
  restartStatefulSet: action(get, 'statefulsets.restart', ['statefulSets', 'pods', 'overview']),
  scaleStatefulSet: action(get, 'statefulsets.scale', ['statefulSets', 'pods', 'overview']),
  deleteStatefulSet: action(get, 'statefulsets.delete', ['statefulSets', 'pods', 'overview']),
  restartDaemonSet: action(get, 'daemonsets.restart', ['daemonSets', 'pods', 'overview']),
  deleteDaemonSet: action(get, 'daemonsets.delete', ['daemonSets', 'pods', 'overview']),
  deleteJob: action(get, 'jobs.delete', ['jobs', 'pods', 'overview']),
  deleteCronJob: action(get, 'cronjobs.delete', ['cronJobs', 'jobs', 'pods', 'overview']),
  suspendCronJob: action(get, 'cronjobs.suspend', ['cronJobs']),
  resumeCronJob: action(get, 'cronjobs.resume', ['cronJobs']),
  triggerCronJob: async (params) => {
    const answer = await rpc('cronjobs.trigger', {
      ...params,
      contextName: params.contextName || get().currentContext,
    });
    await reload(get, ['jobs', 'cronJobs', 'pods', 'overview']);
    return answer?.jobName ?? '';
  },

  bulkDeletePods: (pods, force, contextName) =>
    eachPod(get, pods, 'pods.delete', force ? { gracePeriodSeconds: 0 } : {}, 'delete', contextName),
  bulkRestartPods: (pods, contextName) => eachPod(get, pods, 'pods.restart', {}, 'restart', contextName),

  executeBulkWorkloadAction: async ({ context, kind, action: verb, targets }) => {
    const contextName = context || get().currentContext;
    let succeeded = 0;
    let failed = 0;
    for (const target of targets) {
      const chosen = bulkMethod(kind, verb);
      try {
        if ('refusal' in chosen) throw new Error(chosen.refusal);
        confirmed(
          chosen.method,
          await call(chosen.method, { name: target.name, namespace: target.namespace, contextName }),
        );
        succeeded += 1;
      } catch (error) {
        console.error(`Bulk ${verb} failed for ${kind} ${target.namespace}/${target.name}:`, error);
        failed += 1;
      }
    }
    if (succeeded > 0) await reload(get, [bulkReload[kind] ?? 'jobs', 'pods', 'overview']);
    return { succeeded, failed };
  },
});
