// What the workload action dialog says for one request: its title, the line
// of kind details, the kubectl equivalent (every value quoted for a POSIX
// shell), the help and warning texts, and the toast of a success.

import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';
import type { WorkloadActionRequest } from '@/stores/cluster-store';

const DOT = ' · ';

export function actionTitle({ kind, action }: WorkloadActionRequest): string {
  switch (action) {
    case 'scale':
      return `Scale ${kind}`;
    case 'restart':
      return `Restart ${kind} Rollout`;
    case 'delete':
      return `Delete ${kind}`;
    case 'suspend':
      return 'Suspend CronJob';
    case 'resume':
      return 'Resume CronJob';
    case 'trigger':
      return 'Trigger CronJob Now';
  }
}

export function kindDetails(r: WorkloadActionRequest): string {
  switch (r.kind) {
    case 'StatefulSet':
      return [
        `service: ${r.serviceName || 'none'}`,
        r.updateStrategy || 'RollingUpdate',
        ...(r.partition ? [`partition ${r.partition}`] : []),
        r.podManagementPolicy || 'OrderedReady',
      ].join(DOT);
    case 'DaemonSet':
      return [
        r.updateStrategy || 'RollingUpdate',
        `max unavailable ${r.maxUnavailable || '1'}`,
        `max surge ${r.maxSurge || '0'}`,
      ].join(DOT);
    case 'Job':
      return [`owner: ${r.ownerCronJob || 'manual'}`, `active pods: ${r.active ?? 0}`].join(DOT);
    case 'CronJob':
      return [r.schedule || 'schedule', r.concurrencyPolicy || 'Allow', r.suspend ? 'suspended' : 'scheduling'].join(
        DOT,
      );
    default:
      return '';
  }
}

const suspendPatch = (suspend: boolean) => JSON.stringify({ spec: { suspend } });

export function actionCommand(at: KubectlTarget, r: WorkloadActionRequest, replicas: number): string {
  const ref = `${r.kind.toLowerCase()}/${r.name}`;
  const ns = ['-n', r.namespace] as const;
  switch (r.action) {
    case 'scale':
      return kubectlCommand(at, 'scale', ref, `--replicas=${replicas}`, ...ns);
    case 'restart':
      return kubectlCommand(at, 'rollout', 'restart', ref, ...ns);
    case 'delete':
      return kubectlCommand(at, 'delete', ref, ...ns);
    case 'suspend':
    case 'resume':
      return kubectlCommand(
        at,
        'patch',
        `cronjob/${r.name}`,
        '--type',
        'merge',
        '-p',
        suspendPatch(r.action === 'suspend'),
        ...ns,
      );
    case 'trigger':
      // The placeholder stays inside the quotes: bare, a shell would read its
      // angle brackets as redirections.
      return kubectlCommand(at, 'create', 'job', `--from=cronjob/${r.name}`, `${r.name}-manual-<timestamp>`, ...ns);
  }
}

export function scaleHelp(r: WorkloadActionRequest): string[] {
  const lines: string[] = [];
  if (r.kind === 'Deployment')
    lines.push(
      'Updates spec.replicas on the Deployment. Set 0 to scale down without deleting the Deployment or its rollout history.',
    );
  if (r.kind === 'StatefulSet') {
    lines.push(`Updates spec.replicas. Pods follow the ${r.podManagementPolicy || 'OrderedReady'} policy.`);
    if (r.pvcRetentionWhenScaled === 'Delete')
      lines.push(
        'PVCs created from volumeClaimTemplates for removed replicas will be deleted by the whenScaled=Delete policy.',
      );
  }
  if (r.kind === 'ReplicaSet')
    lines.push(
      'Updates spec.replicas on the ReplicaSet. Its controller creates or removes pods to match the requested count.',
    );
  return lines;
}

export function ownerWarning(r: WorkloadActionRequest): string | undefined {
  if (r.kind !== 'ReplicaSet' || r.action !== 'scale' || !r.ownerDeployment) return undefined;
  return `This ReplicaSet is owned by Deployment ${r.ownerDeployment}. The Deployment controller manages replicas and may reconcile a direct change back. Scale the Deployment instead if you need the change to persist.`;
}

export function restartNote(r: WorkloadActionRequest): { text: string; onDelete: boolean } {
  const lead = 'Patches the pod template annotation kubectl.kubernetes.io/restartedAt.';
  const onDelete = r.updateStrategy === 'OnDelete' && (r.kind === 'DaemonSet' || r.kind === 'StatefulSet');
  let tail = '';
  if (r.kind === 'DaemonSet')
    tail = onDelete
      ? ' This DaemonSet uses OnDelete, so pods update only when you delete them.'
      : ` This DaemonSet uses RollingUpdate with max unavailable ${r.maxUnavailable || '1'} and max surge ${r.maxSurge || '0'}; daemon pods are replaced node by node.`;
  else if (r.kind === 'StatefulSet')
    tail = onDelete
      ? ' This StatefulSet uses OnDelete, so the template changes but pods update only when you delete them.'
      : ` This StatefulSet uses RollingUpdate${r.partition ? ` with partition ${r.partition}` : ''}; pods update in reverse ordinal order.`;
  else if (r.kind === 'Deployment')
    tail =
      ' Kubernetes creates a new ReplicaSet and replaces pods according to the Deployment rollout strategy. Running pods are replaced gradually unless the strategy is Recreate.';
  return { text: lead + tail, onDelete };
}

export function deleteWarning(r: WorkloadActionRequest): string {
  switch (r.kind) {
    case 'Deployment':
      return 'Deleting this Deployment also removes its ReplicaSets and Pods. This action cannot be undone.';
    case 'StatefulSet':
      return r.pvcRetentionWhenDeleted === 'Delete'
        ? 'Deleting this StatefulSet also removes its pods and the PVCs created from volumeClaimTemplates. This action cannot be undone.'
        : 'Deleting this StatefulSet also removes its pods. PVCs created from volumeClaimTemplates are retained by default. This action cannot be undone.';
    case 'DaemonSet':
      return 'Deleting this DaemonSet removes its daemon pods from every matching node. This action cannot be undone.';
    case 'Job':
      return `Deleting this Job removes its retained pod history${r.active ? ` and ${r.active} active pod(s)` : ''}.${r.ownerCronJob ? ` The owning CronJob '${r.ownerCronJob}' remains.` : ''}`;
    case 'CronJob':
      return 'Deleting this CronJob also removes the Jobs it owns and their Pods. This action cannot be undone.';
    case 'ReplicaSet':
      return r.ownerDeployment
        ? `Deleting this ReplicaSet also removes its pods. The owning Deployment '${r.ownerDeployment}' is not deleted and may create a replacement ReplicaSet.`
        : 'This standalone ReplicaSet and its pods will be permanently removed. This action cannot be undone.';
  }
}

export const cronJobNotes = {
  suspend: 'Stops this CronJob from creating new Jobs. Already running Jobs continue until they finish.',
  resume: 'Resumes future scheduled runs. Schedules missed while suspended are not backfilled.',
  trigger:
    "Creates a one-off Job from this CronJob's jobTemplate. The Job is owned by the CronJob and starts immediately. The CronJob schedule is unchanged.",
} as const;

export const confirmLabel: Record<WorkloadActionRequest['action'], string> = {
  scale: 'Apply Scale',
  restart: 'Restart Rollout',
  delete: 'Delete',
  suspend: 'Suspend',
  resume: 'Resume',
  trigger: 'Trigger Now',
};

// A typed count: floored, negatives 0, anything not a number 0.
export function parseReplicas(text: string): number {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export function successToast(r: WorkloadActionRequest, replicas: number, jobName: string): string {
  switch (r.action) {
    case 'scale':
      return `${r.kind} ${r.name} scaled to ${replicas} replica${replicas === 1 ? '' : 's'}`;
    case 'restart':
      return `Restart triggered for ${r.kind} ${r.name}`;
    case 'suspend':
      return `Suspended CronJob ${r.name}`;
    case 'resume':
      return `Resumed CronJob ${r.name}`;
    case 'trigger':
      return `Created Job ${jobName} from CronJob ${r.name}`;
    case 'delete':
      return `${r.kind} ${r.name} deleted`;
  }
}
