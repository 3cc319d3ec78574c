import { describe, expect, it } from 'vitest';
import type { WorkloadActionRequest } from '@/stores/cluster-store';
import { bulkCommand, bulkOutcomeToast, bulkSubtitle, bulkTitle } from './lib/bulk-action-texts';
import { podBulkToast, podConfirmLabel, podDialogTitle } from './lib/pod-action-texts';
import {
  actionCommand,
  actionTitle,
  deleteWarning,
  kindDetails,
  ownerWarning,
  parseReplicas,
  restartNote,
  scaleHelp,
  successToast,
} from './lib/workload-action-texts';

const req = (over: Partial<WorkloadActionRequest>): WorkloadActionRequest => ({
  kind: 'Deployment',
  action: 'scale',
  name: 'web',
  namespace: 'shop',
  ...over,
});

describe('workload action dialog texts', () => {
  it.each<[Partial<WorkloadActionRequest>, string]>([
    [{ action: 'scale' }, 'Scale Deployment'],
    [{ kind: 'StatefulSet', action: 'restart' }, 'Restart StatefulSet Rollout'],
    [{ kind: 'Job', action: 'delete' }, 'Delete Job'],
    [{ kind: 'CronJob', action: 'suspend' }, 'Suspend CronJob'],
    [{ kind: 'CronJob', action: 'resume' }, 'Resume CronJob'],
    [{ kind: 'CronJob', action: 'trigger' }, 'Trigger CronJob Now'],
  ])('titles %o as %s', (over, title) => {
    expect(actionTitle(req(over))).toBe(title);
  });

  it.each<[Partial<WorkloadActionRequest>, string]>([
    [{ kind: 'StatefulSet' }, 'service: none · RollingUpdate · OrderedReady'],
    [
      {
        kind: 'StatefulSet',
        serviceName: 'db',
        updateStrategy: 'OnDelete',
        partition: 2,
        podManagementPolicy: 'Parallel',
      },
      'service: db · OnDelete · partition 2 · Parallel',
    ],
    [{ kind: 'DaemonSet' }, 'RollingUpdate · max unavailable 1 · max surge 0'],
    [{ kind: 'Job', active: 2, ownerCronJob: 'nightly' }, 'owner: nightly · active pods: 2'],
    [{ kind: 'Job' }, 'owner: manual · active pods: 0'],
    [{ kind: 'CronJob', suspend: true }, 'schedule · Allow · suspended'],
    [{ kind: 'CronJob', schedule: '*/5 * * * *', concurrencyPolicy: 'Forbid' }, '*/5 * * * * · Forbid · scheduling'],
    [{ kind: 'Deployment' }, ''],
  ])('kind details of %o', (over, text) => {
    expect(kindDetails(req(over))).toBe(text);
  });

  it.each<[Partial<WorkloadActionRequest>, number, string]>([
    [{ action: 'scale' }, 3, 'kubectl --context dev scale deployment/web --replicas=3 -n shop'],
    [{ kind: 'StatefulSet', action: 'restart' }, 0, 'kubectl --context dev rollout restart statefulset/web -n shop'],
    [{ kind: 'Job', action: 'delete' }, 0, 'kubectl --context dev delete job/web -n shop'],
    [
      { kind: 'CronJob', action: 'suspend' },
      0,
      `kubectl --context dev patch cronjob/web --type merge -p '{"spec":{"suspend":true}}' -n shop`,
    ],
    [
      { kind: 'CronJob', action: 'resume' },
      0,
      `kubectl --context dev patch cronjob/web --type merge -p '{"spec":{"suspend":false}}' -n shop`,
    ],
    [
      { kind: 'CronJob', action: 'trigger' },
      0,
      "kubectl --context dev create job --from=cronjob/web 'web-manual-<timestamp>' -n shop",
    ],
    // Names a shell would split, expand or run stay one quoted word.
    [
      { action: 'delete', name: 'my app', namespace: "o'brien" },
      0,
      `kubectl --context dev delete 'deployment/my app' -n 'o'\\''brien'`,
    ],
    [
      { action: 'restart', name: '$(rm -rf ~)' },
      0,
      "kubectl --context dev rollout restart 'deployment/$(rm -rf ~)' -n shop",
    ],
    [
      { kind: 'CronJob', action: 'trigger', name: 'a;b' },
      0,
      "kubectl --context dev create job '--from=cronjob/a;b' 'a;b-manual-<timestamp>' -n shop",
    ],
  ])('kubectl --context dev equivalent of %o', (over, replicas, command) => {
    expect(actionCommand({ context: 'dev' }, req(over), replicas)).toBe(command);
  });

  it('explains scaling per kind, with the owner warning only for an owned ReplicaSet', () => {
    expect(scaleHelp(req({ kind: 'StatefulSet', pvcRetentionWhenScaled: 'Delete' }))).toEqual([
      'Updates spec.replicas. Pods follow the OrderedReady policy.',
      'PVCs created from volumeClaimTemplates for removed replicas will be deleted by the whenScaled=Delete policy.',
    ]);
    expect(ownerWarning(req({ kind: 'ReplicaSet', ownerDeployment: 'web' }))).toMatch(
      /^This ReplicaSet is owned by Deployment web\. .*Scale the Deployment instead/,
    );
    expect(ownerWarning(req({ kind: 'ReplicaSet' }))).toBeUndefined();
    expect(ownerWarning(req({ kind: 'ReplicaSet', action: 'delete', ownerDeployment: 'web' }))).toBeUndefined();
  });

  it.each<[Partial<WorkloadActionRequest>, string, boolean]>([
    [
      { kind: 'DaemonSet', updateStrategy: 'OnDelete' },
      ' This DaemonSet uses OnDelete, so pods update only when you delete them.',
      true,
    ],
    [
      { kind: 'DaemonSet', maxUnavailable: '25%' },
      ' This DaemonSet uses RollingUpdate with max unavailable 25% and max surge 0; daemon pods are replaced node by node.',
      false,
    ],
    [
      { kind: 'StatefulSet', partition: 3 },
      ' This StatefulSet uses RollingUpdate with partition 3; pods update in reverse ordinal order.',
      false,
    ],
    [
      { kind: 'StatefulSet', updateStrategy: 'OnDelete' },
      ' This StatefulSet uses OnDelete, so the template changes but pods update only when you delete them.',
      true,
    ],
  ])('restart note of %o', (over, tail, onDelete) => {
    expect(restartNote(req({ action: 'restart', ...over }))).toEqual({
      text: `Patches the pod template annotation kubectl.kubernetes.io/restartedAt.${tail}`,
      onDelete,
    });
  });

  it.each<[Partial<WorkloadActionRequest>, string]>([
    [
      { kind: 'Job', active: 2, ownerCronJob: 'nightly' },
      "Deleting this Job removes its retained pod history and 2 active pod(s). The owning CronJob 'nightly' remains.",
    ],
    [{ kind: 'Job' }, 'Deleting this Job removes its retained pod history.'],
    [
      { kind: 'StatefulSet', pvcRetentionWhenDeleted: 'Delete' },
      'Deleting this StatefulSet also removes its pods and the PVCs created from volumeClaimTemplates. This action cannot be undone.',
    ],
    [
      { kind: 'ReplicaSet', ownerDeployment: 'web' },
      "Deleting this ReplicaSet also removes its pods. The owning Deployment 'web' is not deleted and may create a replacement ReplicaSet.",
    ],
    [
      { kind: 'ReplicaSet' },
      'This standalone ReplicaSet and its pods will be permanently removed. This action cannot be undone.',
    ],
  ])('delete warning of %o', (over, text) => {
    expect(deleteWarning(req({ action: 'delete', ...over }))).toBe(text);
  });

  it.each([
    ['3', 3],
    ['2.7', 2],
    ['-3', 0],
    ['', 0],
    ['abc', 0],
    ['0', 0],
  ])('reads the typed count %j as %d', (typed, count) => {
    expect(parseReplicas(typed)).toBe(count);
  });

  it.each<[Partial<WorkloadActionRequest>, number, string]>([
    [{ action: 'scale' }, 1, 'Deployment web scaled to 1 replica'],
    [{ action: 'scale' }, 0, 'Deployment web scaled to 0 replicas'],
    [{ kind: 'DaemonSet', action: 'restart' }, 0, 'Restart triggered for DaemonSet web'],
    [{ kind: 'CronJob', action: 'trigger' }, 0, 'Created Job web-manual-29 from CronJob web'],
    [{ kind: 'Job', action: 'delete' }, 0, 'Job web deleted'],
  ])('success toast of %o', (over, replicas, text) => {
    expect(successToast(req(over), replicas, 'web-manual-29')).toBe(text);
  });
});

describe('bulk workload dialog texts', () => {
  const t = (namespace: string, name: string) => ({ name, namespace });
  const at = { context: 'dev' };

  it('groups delete lines by namespace in order of first appearance and restarts one line per target', () => {
    const targets = [t('x', 'a'), t('y', 'c'), t('x', 'b')];
    expect(bulkCommand(at, { kind: 'Job', action: 'delete', targets })).toBe(
      'kubectl --context dev delete job a b -n x\nkubectl --context dev delete job c -n y',
    );
    expect(bulkCommand(at, { kind: 'StatefulSet', action: 'restart', targets: targets.slice(0, 2) })).toBe(
      'kubectl --context dev rollout restart statefulset/a -n x\nkubectl --context dev rollout restart statefulset/c -n y',
    );
  });

  it('quotes every name and namespace in the copied lines', () => {
    expect(
      bulkCommand(at, { kind: 'DaemonSet', action: 'delete', targets: [t('a b', "it's"), t('a b', '$(id)')] }),
    ).toBe(`kubectl --context dev delete daemonset 'it'\\''s' '$(id)' -n 'a b'`);
  });

  it('uses the singular noun for one target', () => {
    const one = { kind: 'Job', action: 'delete' as const, targets: [t('x', 'a')] };
    expect([bulkTitle(one), bulkSubtitle(one)]).toEqual(['Delete 1 Job', 'Permanently remove 1 selected Job.']);
    expect(bulkOutcomeToast(one, { succeeded: 1, failed: 0 })).toEqual({ tone: 'success', text: 'Deleted 1 Job' });
    const two = {
      context: 'kind-b',
      kind: 'StatefulSet',
      action: 'restart' as const,
      targets: [t('x', 'a'), t('x', 'b')],
    };
    expect(bulkSubtitle(two)).toBe('Trigger a rolling restart for 2 selected StatefulSets in context kind-b.');
  });

  it.each([
    [
      { succeeded: 3, failed: 0 },
      { tone: 'success', text: 'Restarted 3 ReplicaSets' },
    ],
    [
      { succeeded: 0, failed: 2 },
      { tone: 'error', text: 'Could not restart the selected replicasets' },
    ],
    [
      { succeeded: 2, failed: 1 },
      { tone: 'warning', text: 'Restarted 2; 1 failed. Check cluster events for details.' },
    ],
  ])('sums up %o', (outcome, toast) => {
    expect(bulkOutcomeToast({ kind: 'ReplicaSet', action: 'restart' }, outcome)).toEqual(toast);
  });
});

describe('pod confirmation texts', () => {
  it.each([
    ['delete', null, false, 'Delete Pod', 'Delete Pod'],
    ['delete', 3, false, 'Delete 3 Selected Pods', 'Delete 3 Pods'],
    ['restart', 2, true, 'Restart 2 Selected Pods', 'Restarting...'],
  ] as const)('%s of %s pods', (verb, count, working, title, button) => {
    expect(podDialogTitle(verb, count)).toBe(title);
    expect(podConfirmLabel(verb, count, working)).toBe(button);
  });

  it.each([
    ['delete', { succeeded: 1, failed: 0 }, { tone: 'success', text: 'Successfully deleted 1 pod' }],
    ['restart', { succeeded: 2, failed: 0 }, { tone: 'success', text: 'Successfully restarted 2 pods' }],
    ['delete', { succeeded: 2, failed: 1 }, { tone: 'warning', text: 'Deleted 2 pod(s), 1 failed' }],
  ] as const)('bulk %s toast for %o', (verb, outcome, toast) => {
    expect(podBulkToast(verb, outcome)).toEqual(toast);
  });
});
