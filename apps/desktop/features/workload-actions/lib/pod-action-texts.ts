// The texts of the pod delete and restart confirmations, single and bulk.

import type { BulkOutcome } from '@/stores/cluster-store';
import { failureText } from '@/lib/errors/failure-text';

export type PodVerb = 'delete' | 'restart';

const plural = (n: number) => (n === 1 ? 'pod' : 'pods');

export function podDialogTitle(verb: PodVerb, bulkCount: number | null): string {
  const Verb = verb === 'delete' ? 'Delete' : 'Restart';
  return bulkCount === null ? `${Verb} Pod` : `${Verb} ${bulkCount} Selected Pods`;
}

export function podConfirmLabel(verb: PodVerb, bulkCount: number | null, working: boolean): string {
  if (working) return verb === 'delete' ? 'Deleting...' : 'Restarting...';
  const Verb = verb === 'delete' ? 'Delete' : 'Restart';
  return bulkCount === null ? `${Verb} Pod` : `${Verb} ${bulkCount} Pods`;
}

export const podDialogNotes: Record<PodVerb, string> = {
  delete:
    'If any pod is managed by a Deployment, ReplicaSet, or StatefulSet, Kubernetes will immediately spin up a replacement replica. Standalone pods will be permanently terminated.',
  restart:
    'Kubernetes has no direct pod restart command. Lumavane deletes each pod: pods owned by a Deployment, ReplicaSet, StatefulSet, or DaemonSet are recreated by that controller, while standalone pods are recreated from their existing spec.',
};

export function podBulkToast(
  verb: PodVerb,
  { succeeded, failed }: BulkOutcome,
): { tone: 'success' | 'warning'; text: string } {
  const done = verb === 'delete' ? 'deleted' : 'restarted';
  if (failed === 0) return { tone: 'success', text: `Successfully ${done} ${succeeded} ${plural(succeeded)}` };
  const Done = verb === 'delete' ? 'Deleted' : 'Restarted';
  return { tone: 'warning', text: `${Done} ${succeeded} pod(s), ${failed} failed` };
}

export const podSingleSuccess = (verb: PodVerb, name: string) =>
  verb === 'delete' ? `Pod ${name} successfully deleted` : `Pod ${name} restarted successfully`;

export const podFailure = (verb: PodVerb, error: unknown) => failureText(`Failed to ${verb} pod`, error);
