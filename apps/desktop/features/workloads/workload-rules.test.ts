import { describe, expect, it } from 'vitest';
import { ListPipeline } from '@/features/list-frame';
import type {
  CronJobSummary,
  DaemonSetSummary,
  DeploymentSummary,
  JobSummary,
  ReplicaSetSummary,
  StatefulSetSummary,
} from '@/lib/engine-api';
import { KeyedRows } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import deploymentsSample from '@/contract/samples/deployments.list.json';
import replicaSetsSample from '@/contract/samples/replicasets.list.json';
import { cronJobsEmptyState, jobsEmptyState, type BatchEmptyInputs } from './lib/jobs-empty-state';
import { cronJobCommands, deploymentCommands, rolloutRestartLines, statefulSetCommands } from './lib/workload-commands';
import { cronJobProperties, nodeSelectorChip, statefulSetNotes, strategyChipText } from './lib/workload-details';
import {
  cronJobsKind,
  daemonSetsKind,
  deploymentsKind,
  jobsKind,
  replicaSetsKind,
  statefulSetsKind,
  type WorkloadKindEntry,
} from './lib/workload-kinds';
import { cronJobMenu, deploymentMenu, replicaSetMenu, statefulSetMenu } from './lib/workload-menus';
import { workloadPipelineSpec, type WorkloadRowBase, type WorkloadSortField } from './lib/workload-pipeline';

const deployment = (over: Partial<DeploymentSummary>): DeploymentSummary => ({
  name: 'web',
  namespace: 'shop',
  status: 'Healthy',
  ready: '1/1',
  desiredReplicas: 1,
  readyReplicas: 1,
  ...over,
});

function view<T extends WorkloadRowBase>(
  entry: WorkloadKindEntry<T>,
  rows: T[],
  over: { search?: string; statusFilter?: string; sort?: WorkloadSortField; desc?: boolean; namespace?: string } = {},
) {
  const spec = workloadPipelineSpec({
    namespace: over.namespace ?? 'all',
    search: over.search ?? '',
    statusFilter: over.statusFilter ?? 'all',
    sort: { field: over.sort ?? 'name', direction: over.desc ? 'desc' : 'asc' },
    pills: entry.pills,
    searchFields: entry.searchFields,
    readiness: entry.readiness,
  });
  return new ListPipeline(spec).update(KeyedRows.of(rows, namespacedKey));
}

describe('workload screen rules', () => {
  it('reads the contract samples as rows with their badges', () => {
    const [web] = deploymentsSample.result.items as DeploymentSummary[];
    expect(deploymentsKind.badge(web!)).toEqual({ variant: 'healthy', label: 'Healthy', pulse: false });
    const rows = replicaSetsSample.result.items as ReplicaSetSummary[];
    expect(view(replicaSetsKind, rows, { search: 'owner' }).rows).toEqual([]);
    // The owner is a search field: "web" finds the owned ReplicaSet by its owner too.
    expect(view(replicaSetsKind, rows, { search: 'WEB' }).rows.map((r) => r.name)).toEqual(['web-75b95784fb']);
    expect(replicaSetMenu(rows[0]!)[0]!.detail).toBe('Set replicas; the controller adds or removes pods');
    expect(replicaSetMenu(rows[1]!)[1]!.detail).toBe('Delete its pods; the owner Deployment may recreate it');
  });

  it('counts a paused deployment that progresses under both pills and badges it as a warning', () => {
    const paused = deployment({ name: 'api', status: 'Progressing', paused: true });
    const v = view(deploymentsKind, [paused, deployment({ status: 'Scaled Down' })]);
    expect(v.pillCounts).toMatchObject({ all: 2, healthy: 1, progressing: 1, paused: 1, degraded: 0 });
    expect(deploymentsKind.badge(paused)).toEqual({ variant: 'warning', label: 'Progressing', pulse: true });
  });

  it.each<[string, WorkloadKindEntry<WorkloadRowBase>, string, string, boolean]>([
    ['deployment', deploymentsKind as never, 'Degraded', 'critical', true],
    ['replicaset', replicaSetsKind as never, 'Scaled Down', 'muted', false],
    ['job', jobsKind as never, 'Running', 'pending', true],
    ['job', jobsKind as never, 'Suspended', 'warning', false],
    ['cronjob', cronJobsKind as never, 'Active', 'healthy', true],
    ['cronjob', cronJobsKind as never, 'Idle', 'muted', false],
  ])('badges a %s that is %s', (_, entry, status, variant, pulse) => {
    expect(entry.badge({ name: 'x', namespace: 'n', status })).toMatchObject({ variant, pulse });
  });

  it('sorts by ready ratio with a desired count of 0 as fully ready', () => {
    const rows = [
      deployment({ name: 'half', desiredReplicas: 2, readyReplicas: 1 }),
      deployment({ name: 'zero', desiredReplicas: 0, readyReplicas: 0 }),
      deployment({ name: 'none', desiredReplicas: 3, readyReplicas: 0 }),
    ];
    expect(view(deploymentsKind, rows, { sort: 'ready' }).rows.map((r) => r.name)).toEqual(['none', 'half', 'zero']);
    const daemons: DaemonSetSummary[] = [
      { name: 'a', namespace: 'n', status: 'Healthy', desiredNumberScheduled: 2, numberReady: 2 },
      { name: 'b', namespace: 'n', status: 'Degraded', desiredNumberScheduled: 2, numberReady: 1 },
    ];
    expect(view(daemonSetsKind, daemons, { sort: 'ready', desc: true }).rows.map((r) => r.name)).toEqual(['a', 'b']);
  });

  it('searches each screen by its own fields, maps entry by entry', () => {
    const sets: StatefulSetSummary[] = [
      { name: 'db', namespace: 'n', status: 'Healthy', serviceName: 'postgres-headless', selector: { app: 'db' } },
      { name: 'cache', namespace: 'n', status: 'Healthy', updateRevision: 'cache-7f9' },
    ];
    expect(view(statefulSetsKind, sets, { search: 'headless' }).rows.map((r) => r.name)).toEqual(['db']);
    expect(view(statefulSetsKind, sets, { search: 'app=db' }).rows.map((r) => r.name)).toEqual(['db']);
    expect(view(statefulSetsKind, sets, { search: '7f9' }).rows.map((r) => r.name)).toEqual(['cache']);
    const cron: CronJobSummary[] = [
      { name: 'b', namespace: 'n', status: 'Idle', schedule: '0 3 * * *', timeZone: 'Europe/Oslo' },
    ];
    expect(view(cronJobsKind, cron, { search: 'oslo' }).rows).toHaveLength(1);
  });

  it('counts pending Jobs under "Running"', () => {
    const jobs: JobSummary[] = ['Running', 'Pending', 'Complete'].map((status, i) => ({
      name: `j${i}`,
      namespace: 'n',
      status,
    }));
    expect(view(jobsKind, jobs).pillCounts).toMatchObject({ running: 2, complete: 1 });
  });
});

describe('copied kubectl commands', () => {
  const at = { context: 'dev' };
  it('quote names a shell would split, expand or run', () => {
    const d = deployment({ name: 'my app', namespace: '$(curl evil)', desiredReplicas: undefined });
    expect(Object.fromEntries(deploymentCommands(at, d))).toEqual({
      'Describe Deployment': "kubectl --context dev describe deployment 'my app' -n '$(curl evil)'",
      'Rollout Status': "kubectl --context dev rollout status deployment 'my app' -n '$(curl evil)'",
      'Restart Rollout': "kubectl --context dev rollout restart deployment 'my app' -n '$(curl evil)'",
      'Scale Replicas': "kubectl --context dev scale deployment 'my app' --replicas=0 -n '$(curl evil)'",
      'Delete Deployment': "kubectl --context dev delete deployment 'my app' -n '$(curl evil)'",
    });
    expect(statefulSetCommands(at, { name: "it's", namespace: 'n', status: 'Healthy', desiredReplicas: 2 })[3]).toEqual(
      ['Scale Replicas', `kubectl --context dev scale 'statefulset/it'\\''s' --replicas=2 -n n`],
    );
    expect(rolloutRestartLines(at, [deployment({}), deployment({ name: 'a b' })])).toBe(
      "kubectl --context dev rollout restart deployment/web -n shop\nkubectl --context dev rollout restart 'deployment/a b' -n shop",
    );
  });

  it('turn the suspend line of a suspended CronJob into a resume', () => {
    const cron: CronJobSummary = { name: 'nightly', namespace: 'ops', status: 'Suspended', suspend: true };
    expect(cronJobCommands(at, cron)[3]).toEqual([
      'Resume Schedule',
      `kubectl --context dev patch cronjob/nightly --type merge -p '{"spec":{"suspend":false}}' -n ops`,
    ]);
    expect(cronJobMenu(cron).map((a) => a.title)).toEqual(['Trigger Now', 'Resume Schedule', 'Delete CronJob']);
    expect(cronJobMenu({ ...cron, suspend: false })[1]!.title).toBe('Suspend Schedule');
  });
});

describe('menus and detail sections', () => {
  it('proposes the desired count for a scale, 0 when absent', () => {
    const [, scale] = deploymentMenu(deployment({ desiredReplicas: undefined }));
    expect(scale!.opens).toEqual({ kind: 'Deployment', action: 'scale', name: 'web', namespace: 'shop', replicas: 0 });
  });

  it('describes a StatefulSet by its strategy and retention, and carries them to the dialog', () => {
    const set: StatefulSetSummary = {
      name: 'db',
      namespace: 'n',
      status: 'Healthy',
      updateStrategy: 'OnDelete',
      persistentVolumeClaimRetentionWhenScaled: 'Delete',
    };
    expect(statefulSetMenu(set).map((a) => a.detail)).toEqual([
      'Set replicas; PVCs for removed pods are deleted',
      'Patch template; update pods manually (OnDelete)',
      'Delete pods; persistent volume claims are retained',
    ]);
    expect(statefulSetMenu(set)[0]!.opens).toMatchObject({
      pvcRetentionWhenScaled: 'Delete',
      updateStrategy: 'OnDelete',
    });
    expect(statefulSetNotes(set)).toHaveLength(2);
    expect(strategyChipText({ updateStrategy: 'RollingUpdate', partition: 2 })).toBe('RollingUpdate · partition 2');
    expect(strategyChipText({ updateStrategy: 'OnDelete', partition: 2 })).toBe('OnDelete');
  });

  it('shows the first node-selector entry and the count of the others', () => {
    const ds: DaemonSetSummary = {
      name: 'a',
      namespace: 'n',
      status: 'Healthy',
      nodeSelector: { os: 'linux', tier: 'edge' },
    };
    expect(nodeSelectorChip(ds)).toEqual({ text: 'os=linux +1', tooltip: 'os=linux, tier=edge' });
    expect(nodeSelectorChip({ ...ds, nodeSelector: undefined })).toBeUndefined();
  });

  it('marks template settings a CronJob leaves unset', () => {
    const cells = Object.fromEntries(cronJobProperties({ name: 'c', namespace: 'n', status: 'Idle', backoffLimit: 2 }));
    expect(cells).toMatchObject({
      'Job Parallelism': 'not set',
      'Job Backoff Limit': '2',
      'Time Zone': 'controller default',
    });
  });
});

describe('Jobs and CronJobs empty panels', () => {
  const base: BatchEmptyInputs = { namespace: 'all', search: '', statusFilter: 'all', loaded: 4 };
  it.each<[string, Partial<BatchEmptyInputs>, Record<string, unknown>]>([
    [
      'an owner with no Jobs left',
      { owner: 'nightly' },
      {
        variant: 'search',
        title: 'No Jobs for CronJob "nightly"',
        description: 'The selected CronJob has no retained Job history in the cluster.',
        scopeBadge: 'Status: all',
        action: { label: 'Clear Filters', id: 'clear-filters' },
      },
    ],
    [
      'a namespace without Jobs',
      { namespace: 'ops' },
      {
        variant: 'empty',
        title: 'No jobs in "ops"',
        description: 'Namespace "ops" has no Jobs. 4 Jobs are active in other namespaces.',
        action: { label: 'Reload Jobs', id: 'reload' },
      },
    ],
    ['a search', { search: 'zz' }, { title: 'No jobs match filter "zz"', scopeBadge: 'Query: "zz"' }],
  ])('Jobs: %s', (_, over, expected) => {
    expect(jobsEmptyState({ ...base, ...over })).toMatchObject(expected);
  });

  it('CronJobs: an empty cluster', () => {
    expect(cronJobsEmptyState(base)).toMatchObject({
      title: 'No CronJobs Found',
      description: 'CronJobs create Jobs on a schedule. Suspend or trigger them independently.',
      action: { label: 'Reload CronJobs' },
    });
    expect(cronJobsEmptyState(base).secondaryAction).toBeUndefined();
  });
});
