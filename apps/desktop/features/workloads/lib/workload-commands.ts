// The "Quick kubectl CLI" texts of the workload screens; every value is
// quoted for a POSIX shell.

import type {
  CronJobSummary,
  DaemonSetSummary,
  DeploymentSummary,
  JobSummary,
  ReplicaSetSummary,
  StatefulSetSummary,
} from '@/lib/engine-api';
import { shellCommand as sh } from '@/lib/shell/quote';

export type LabelledCommand = [label: string, command: string];

export const deploymentCommands = ({ name, namespace: ns, desiredReplicas }: DeploymentSummary): LabelledCommand[] => [
  ['Describe Deployment', sh('kubectl', 'describe', 'deployment', name, '-n', ns)],
  ['Rollout Status', sh('kubectl', 'rollout', 'status', 'deployment', name, '-n', ns)],
  ['Restart Rollout', sh('kubectl', 'rollout', 'restart', 'deployment', name, '-n', ns)],
  ['Scale Replicas', sh('kubectl', 'scale', 'deployment', name, `--replicas=${desiredReplicas ?? 0}`, '-n', ns)],
  ['Delete Deployment', sh('kubectl', 'delete', 'deployment', name, '-n', ns)],
];

export const replicaSetCommands = ({ name, namespace: ns, desiredReplicas }: ReplicaSetSummary): LabelledCommand[] => [
  ['Describe ReplicaSet', sh('kubectl', 'describe', 'replicaset', name, '-n', ns)],
  ['Scale Replicas', sh('kubectl', 'scale', 'replicaset', name, `--replicas=${desiredReplicas ?? 0}`, '-n', ns)],
  ['Delete ReplicaSet', sh('kubectl', 'delete', 'replicaset', name, '-n', ns)],
];

export const statefulSetCommands = ({
  name,
  namespace: ns,
  desiredReplicas,
}: StatefulSetSummary): LabelledCommand[] => [
  ['Describe StatefulSet', sh('kubectl', 'describe', 'statefulset', name, '-n', ns)],
  ['Rollout Status', sh('kubectl', 'rollout', 'status', `statefulset/${name}`, '-n', ns)],
  ['Restart Rollout', sh('kubectl', 'rollout', 'restart', `statefulset/${name}`, '-n', ns)],
  ['Scale Replicas', sh('kubectl', 'scale', `statefulset/${name}`, `--replicas=${desiredReplicas ?? 0}`, '-n', ns)],
  ['Delete StatefulSet', sh('kubectl', 'delete', `statefulset/${name}`, '-n', ns)],
];

export const daemonSetCommands = ({ name, namespace: ns }: DaemonSetSummary): LabelledCommand[] => [
  ['Describe DaemonSet', sh('kubectl', 'describe', 'daemonset', name, '-n', ns)],
  ['Rollout Status', sh('kubectl', 'rollout', 'status', `daemonset/${name}`, '-n', ns)],
  ['Restart Rollout', sh('kubectl', 'rollout', 'restart', `daemonset/${name}`, '-n', ns)],
  ['Delete DaemonSet', sh('kubectl', 'delete', `daemonset/${name}`, '-n', ns)],
];

export const jobCommands = ({ name, namespace: ns }: JobSummary): LabelledCommand[] => [
  ['Describe Job', sh('kubectl', 'describe', 'job', name, '-n', ns)],
  ['View Logs', sh('kubectl', 'logs', `job/${name}`, '-n', ns, '--all-containers=true')],
  ['Delete Job', sh('kubectl', 'delete', `job/${name}`, '-n', ns)],
];

export const cronJobCommands = ({ name, namespace: ns, suspend }: CronJobSummary): LabelledCommand[] => [
  ['Describe CronJob', sh('kubectl', 'describe', 'cronjob', name, '-n', ns)],
  ['List Jobs', sh('kubectl', 'get', 'jobs', '-n', ns)],
  ['Trigger Job', sh('kubectl', 'create', 'job', `--from=cronjob/${name}`, `${name}-manual`, '-n', ns)],
  [
    suspend ? 'Resume Schedule' : 'Suspend Schedule',
    sh(
      'kubectl',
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
  ['Delete CronJob', sh('kubectl', 'delete', `cronjob/${name}`, '-n', ns)],
];

// "Copy Restart Commands" of the Deployments bulk toolbar.
export const rolloutRestartLines = (rows: ReadonlyArray<Pick<DeploymentSummary, 'name' | 'namespace'>>): string =>
  rows.map((r) => sh('kubectl', 'rollout', 'restart', `deployment/${r.name}`, '-n', r.namespace)).join('\n');
