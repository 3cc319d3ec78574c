// The "Quick kubectl CLI" texts of the workload screens, for the context the
// rows were read from; every value is quoted for a POSIX shell.

import type {
  CronJobSummary,
  DaemonSetSummary,
  DeploymentSummary,
  JobSummary,
  ReplicaSetSummary,
  StatefulSetSummary,
} from '@/lib/engine-api';
import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';

export type LabelledCommand = [label: string, command: string];

export const deploymentCommands = (
  at: KubectlTarget,
  { name, namespace: ns, desiredReplicas }: DeploymentSummary,
): LabelledCommand[] => [
  ['Describe Deployment', kubectlCommand(at, 'describe', 'deployment', name, '-n', ns)],
  ['Rollout Status', kubectlCommand(at, 'rollout', 'status', 'deployment', name, '-n', ns)],
  ['Restart Rollout', kubectlCommand(at, 'rollout', 'restart', 'deployment', name, '-n', ns)],
  ['Scale Replicas', kubectlCommand(at, 'scale', 'deployment', name, `--replicas=${desiredReplicas ?? 0}`, '-n', ns)],
  ['Delete Deployment', kubectlCommand(at, 'delete', 'deployment', name, '-n', ns)],
];

export const replicaSetCommands = (
  at: KubectlTarget,
  { name, namespace: ns, desiredReplicas }: ReplicaSetSummary,
): LabelledCommand[] => [
  ['Describe ReplicaSet', kubectlCommand(at, 'describe', 'replicaset', name, '-n', ns)],
  ['Scale Replicas', kubectlCommand(at, 'scale', 'replicaset', name, `--replicas=${desiredReplicas ?? 0}`, '-n', ns)],
  ['Delete ReplicaSet', kubectlCommand(at, 'delete', 'replicaset', name, '-n', ns)],
];

export const statefulSetCommands = (
  at: KubectlTarget,
  { name, namespace: ns, desiredReplicas }: StatefulSetSummary,
): LabelledCommand[] => [
  ['Describe StatefulSet', kubectlCommand(at, 'describe', 'statefulset', name, '-n', ns)],
  ['Rollout Status', kubectlCommand(at, 'rollout', 'status', `statefulset/${name}`, '-n', ns)],
  ['Restart Rollout', kubectlCommand(at, 'rollout', 'restart', `statefulset/${name}`, '-n', ns)],
  [
    'Scale Replicas',
    kubectlCommand(at, 'scale', `statefulset/${name}`, `--replicas=${desiredReplicas ?? 0}`, '-n', ns),
  ],
  ['Delete StatefulSet', kubectlCommand(at, 'delete', `statefulset/${name}`, '-n', ns)],
];

export const daemonSetCommands = (at: KubectlTarget, { name, namespace: ns }: DaemonSetSummary): LabelledCommand[] => [
  ['Describe DaemonSet', kubectlCommand(at, 'describe', 'daemonset', name, '-n', ns)],
  ['Rollout Status', kubectlCommand(at, 'rollout', 'status', `daemonset/${name}`, '-n', ns)],
  ['Restart Rollout', kubectlCommand(at, 'rollout', 'restart', `daemonset/${name}`, '-n', ns)],
  ['Delete DaemonSet', kubectlCommand(at, 'delete', `daemonset/${name}`, '-n', ns)],
];

export const jobCommands = (at: KubectlTarget, { name, namespace: ns }: JobSummary): LabelledCommand[] => [
  ['Describe Job', kubectlCommand(at, 'describe', 'job', name, '-n', ns)],
  ['View Logs', kubectlCommand(at, 'logs', `job/${name}`, '-n', ns, '--all-containers=true')],
  ['Delete Job', kubectlCommand(at, 'delete', `job/${name}`, '-n', ns)],
];

export const cronJobCommands = (
  at: KubectlTarget,
  { name, namespace: ns, suspend }: CronJobSummary,
): LabelledCommand[] => [
  ['Describe CronJob', kubectlCommand(at, 'describe', 'cronjob', name, '-n', ns)],
  ['List Jobs', kubectlCommand(at, 'get', 'jobs', '-n', ns)],
  ['Trigger Job', kubectlCommand(at, 'create', 'job', `--from=cronjob/${name}`, `${name}-manual`, '-n', ns)],
  [
    suspend ? 'Resume Schedule' : 'Suspend Schedule',
    kubectlCommand(
      at,
      'patch',
      `cronjob/${name}`,
      '--type',
      'merge',
      '-p',
      JSON.stringify({ spec: { suspend: !suspend } }),
      '-n',
      ns,
    ),
  ],
  ['Delete CronJob', kubectlCommand(at, 'delete', `cronjob/${name}`, '-n', ns)],
];

// "Copy Restart Commands" of the Deployments bulk toolbar.
export const rolloutRestartLines = (
  at: KubectlTarget,
  rows: ReadonlyArray<Pick<DeploymentSummary, 'name' | 'namespace'>>,
): string =>
  rows.map((r) => kubectlCommand(at, 'rollout', 'restart', `deployment/${r.name}`, '-n', r.namespace)).join('\n');
