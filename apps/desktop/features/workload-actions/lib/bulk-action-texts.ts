// What the bulk workload dialog says: nouns, the explanation, the targets
// grouped by namespace, the kubectl lines (every value quoted for a POSIX
// shell) and the toast that sums up the outcome.

import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';
import type { BulkOutcome, BulkWorkloadAction, WorkloadTarget } from '@/stores/cluster-store';

export const pluralOf = (kind: string) => `${kind}s`;
export const nounFor = (kind: string, n: number) => (n === 1 ? kind : pluralOf(kind));

const resourceWord = (kind: string) =>
  kind === 'ReplicaSet'
    ? 'replicaset'
    : kind === 'StatefulSet'
      ? 'statefulset'
      : kind === 'DaemonSet'
        ? 'daemonset'
        : 'job';

// Namespaces in order of first appearance, each with its targets.
export function byNamespace(targets: readonly WorkloadTarget[]): Array<[string, WorkloadTarget[]]> {
  const groups = new Map<string, WorkloadTarget[]>();
  for (const t of targets) {
    const group = groups.get(t.namespace);
    if (group) group.push(t);
    else groups.set(t.namespace, [t]);
  }
  return [...groups];
}

export function bulkCommand(
  at: KubectlTarget,
  { kind, action, targets }: Pick<BulkWorkloadAction, 'kind' | 'action' | 'targets'>,
): string {
  const word = resourceWord(kind);
  if (action === 'delete')
    return byNamespace(targets)
      .map(([ns, group]) => kubectlCommand(at, 'delete', word, ...group.map((t) => t.name), '-n', ns))
      .join('\n');
  return targets
    .map((t) => kubectlCommand(at, 'rollout', 'restart', `${word}/${t.name}`, '-n', t.namespace))
    .join('\n');
}

export function bulkTitle({ kind, action, targets }: BulkWorkloadAction): string {
  const n = targets.length;
  return `${action === 'delete' ? 'Delete' : 'Restart'} ${n} ${nounFor(kind, n)}`;
}

export function bulkSubtitle({ context, kind, action, targets }: BulkWorkloadAction): string {
  const n = targets.length;
  const where = context ? ` in context ${context}` : '';
  return action === 'delete'
    ? `Permanently remove ${n} selected ${nounFor(kind, n)}${where}.`
    : `Trigger a rolling restart for ${n} selected ${nounFor(kind, n)}${where}.`;
}

const deleteExplanations: Record<string, string> = {
  ReplicaSet:
    'Deletes the selected ReplicaSets and their pods. ReplicaSets owned by Deployments may be recreated by the Deployment controller.',
  StatefulSet:
    "Deletes the selected StatefulSets and their pods. PVC retention follows each StatefulSet's whenDeleted policy.",
  DaemonSet: 'Deletes the selected DaemonSets and removes their pods from every matching node.',
  Job: 'Deletes the selected Jobs and their retained pod history. Owning CronJobs remain unchanged.',
};

export function bulkExplanation({ kind, action }: Pick<BulkWorkloadAction, 'kind' | 'action'>): string {
  if (action === 'restart')
    return 'Patches the kubectl.kubernetes.io/restartedAt annotation on each pod template. OnDelete controllers update pods only when they are deleted; RollingUpdate controllers replace pods according to their strategy.';
  return deleteExplanations[kind] ?? '';
}

export type BulkToast = { tone: 'success' | 'error' | 'warning'; text: string };

export function bulkOutcomeToast(
  { kind, action }: Pick<BulkWorkloadAction, 'kind' | 'action'>,
  { succeeded, failed }: BulkOutcome,
): BulkToast {
  const verb = action === 'delete' ? 'Deleted' : 'Restarted';
  if (failed === 0) return { tone: 'success', text: `${verb} ${succeeded} ${nounFor(kind, succeeded)}` };
  if (succeeded === 0)
    return { tone: 'error', text: `Could not ${action} the selected ${pluralOf(kind).toLowerCase()}` };
  return { tone: 'warning', text: `${verb} ${succeeded}; ${failed} failed. Check cluster events for details.` };
}
