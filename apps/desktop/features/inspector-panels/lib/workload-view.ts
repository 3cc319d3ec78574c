// The workload panels as data: for one list row, the health card's texts, the
// number tiles, the kubectl-style one-row table, the metadata rows and the
// kind's own sections. The components only lay these out.

import { secondsOr, localDateTime } from './format';
import { badgeVariant, reachTone, troubleTone, type BadgeVariant, type Tone } from './tones';
import { bool, num, optNum, str, stringMap, strList, yesNo, type Row } from './row-fields';

export interface TileSpec {
  label: string;
  value: string | number;
  tone: Tone;
}

export interface RowsSection {
  title: string;
  rows: Array<[string, string]>;
  note?: string;
}

export interface WorkloadView {
  healthTitle: string;
  badge: BadgeVariant;
  summary: string;
  notes: string[];
  tiles: TileSpec[];
  table: { headers: string[]; cells: string[] };
  metadata: Array<[string, string]>;
  sections: RowsSection[];
  selectorEmpty: string;
}

export type ReplicaKind = 'Deployment' | 'ReplicaSet' | 'StatefulSet';

const replicaBadges: Record<string, BadgeVariant> = {
  Healthy: 'healthy',
  Degraded: 'critical',
  Progressing: 'pending',
  Paused: 'warning',
};
const { Paused: _paused, ...daemonBadges } = replicaBadges;
const jobBadges: Record<string, BadgeVariant> = {
  Complete: 'healthy',
  Failed: 'critical',
  Suspended: 'warning',
  Running: 'pending',
};
const cronBadges: Record<string, BadgeVariant> = { Active: 'healthy', Suspended: 'warning' };

const tile = (label: string, value: string | number, tone: Tone = 'default'): TileSpec => ({ label, value, tone });
const differs = (value: number, target: number): Tone => (value !== target ? 'warning' : 'healthy');
const orDash = (text: string) => text || '-';

export const ON_DELETE_NOTE =
  'OnDelete strategy: a rollout patches the pod template, but pods update only when you delete them.';

const base = (row: Row, kind: string): Array<[string, string]> => [
  ['Namespace', str(row, 'namespace')],
  ['Kind', kind],
];

const imagesCount = (row: Row): [string, string] => ['Images', String(strList(row, 'images').length)];

function statefulRuntime(row: Row): RowsSection {
  const retainDelete = str(row, 'persistentVolumeClaimRetentionWhenDeleted');
  const retainScale = str(row, 'persistentVolumeClaimRetentionWhenScaled');
  const templates = strList(row, 'volumeClaimTemplates');
  return {
    title: 'StatefulSet Runtime',
    rows: [
      ['Pod Management', str(row, 'podManagementPolicy')],
      ['Update Strategy', str(row, 'updateStrategy')],
      ['Partition', str(row, 'partition')],
      ['Max Unavailable', orDash(str(row, 'maxUnavailable'))],
      ['Current Revision', orDash(str(row, 'currentRevision'))],
      ['Update Revision', orDash(str(row, 'updateRevision'))],
      ['Revision History', str(row, 'revisionHistoryLimit')],
      ['Min Ready Seconds', str(row, 'minReadySeconds')],
      ['Ordinals Start', str(row, 'ordinalsStart')],
      ['Collision Count', str(row, 'collisionCount')],
      ['PVC Templates', templates.length > 0 ? templates.join(', ') : 'none'],
      ['PVC Retain on Delete', retainDelete],
      ['PVC Retain on Scale', retainScale],
    ],
    note:
      retainDelete === 'Delete' || retainScale === 'Delete'
        ? 'PVC retention policy deletes persistent volume claims when this StatefulSet is deleted or scaled down.'
        : undefined,
  };
}

export function replicaWorkloadView(kind: ReplicaKind, row: Row): WorkloadView {
  const name = str(row, 'name');
  const desired = num(row, 'desiredReplicas');
  const ready = num(row, 'readyReplicas');
  const updated = num(row, 'updatedReplicas');
  const available = num(row, 'availableReplicas');
  const current = num(row, 'currentReplicas');
  const age = str(row, 'age');
  const generation = `${str(row, 'observedGeneration')}/${str(row, 'generation')}`;
  const common = { healthTitle: 'Workload Health', badge: badgeVariant(replicaBadges, str(row, 'status')) };
  const selectorEmpty = 'No label selector.';
  if (kind === 'Deployment') {
    return {
      ...common,
      summary: `${ready}/${desired} replicas ready, ${updated} up-to-date, ${available} available`,
      notes: [],
      tiles: [
        tile('Desired', desired),
        tile('Ready', ready, reachTone(ready, desired)),
        tile('Up-to-date', updated, reachTone(updated, desired)),
        tile('Available', available, reachTone(available, desired)),
        tile('Unavailable', num(row, 'unavailableReplicas'), troubleTone(num(row, 'unavailableReplicas'))),
      ],
      table: {
        headers: ['NAME', 'READY', 'UP-TO-DATE', 'AVAILABLE', 'AGE'],
        cells: [name, `${ready}/${desired}`, String(updated), String(available), age],
      },
      metadata: [
        ...base(row, kind),
        ['Strategy', str(row, 'strategy')],
        ['Revision', orDash(str(row, 'revision'))],
        ['Observed Generation', generation],
        imagesCount(row),
      ],
      sections: [],
      selectorEmpty,
    };
  }
  if (kind === 'ReplicaSet') {
    const owner = str(row, 'ownerDeployment');
    return {
      ...common,
      summary: `${ready}/${desired} replicas ready, ${current} current`,
      notes: owner
        ? [
            `Replicas are managed by Deployment ${owner}. Scaling this ReplicaSet directly may be reconciled back by the Deployment controller.`,
          ]
        : [],
      tiles: [
        tile('Desired', desired),
        tile('Current', current, differs(current, desired)),
        tile('Ready', ready),
        tile('Available', available, reachTone(available, desired)),
      ],
      table: {
        headers: ['NAME', 'DESIRED', 'CURRENT', 'READY', 'AGE'],
        cells: [name, String(desired), String(current), String(ready), age],
      },
      metadata: [
        ...base(row, kind),
        ['Owner Deployment', owner || 'standalone'],
        ['Revision', orDash(str(row, 'revision'))],
        ['Current Replicas', String(current)],
        imagesCount(row),
      ],
      sections: [],
      selectorEmpty,
    };
  }
  return {
    ...common,
    summary: `${ready}/${desired} replicas ready, ${updated} updated, ${current} current`,
    notes: str(row, 'updateStrategy') === 'OnDelete' ? [ON_DELETE_NOTE] : [],
    tiles: [
      tile('Desired', desired),
      tile('Current', current, differs(current, desired)),
      tile('Ready', ready),
      tile('Updated', updated),
      tile('Available', available, reachTone(available, desired)),
    ],
    table: {
      headers: ['NAME', 'READY', 'UPDATED', 'CURRENT', 'AGE'],
      cells: [name, `${ready}/${desired}`, String(updated), String(current), age],
    },
    metadata: [
      ...base(row, kind),
      ['Service', str(row, 'serviceName') || 'none'],
      ['Revision', orDash(str(row, 'currentRevision'))],
      ['Observed Generation', generation],
      imagesCount(row),
    ],
    sections: [statefulRuntime(row)],
    selectorEmpty,
  };
}

export function nodeSelectorText(row: Row): string {
  const pairs = Object.entries(stringMap(row, 'nodeSelector')).map(([k, v]) => `${k}=${v}`);
  return pairs.length > 0 ? pairs.join(', ') : 'all nodes';
}

export function daemonSetView(row: Row): WorkloadView {
  const desired = num(row, 'desiredNumberScheduled');
  const current = num(row, 'currentNumberScheduled');
  const ready = num(row, 'numberReady');
  const updated = num(row, 'updatedNumberScheduled');
  const available = num(row, 'numberAvailable');
  const misscheduled = num(row, 'numberMisscheduled');
  const notes: string[] = [];
  if (str(row, 'updateStrategy') === 'OnDelete') notes.push(ON_DELETE_NOTE);
  if (misscheduled > 0)
    notes.push(`${misscheduled} daemon pod(s) are running on nodes that should not run this DaemonSet.`);
  return {
    healthTitle: 'DaemonSet Health',
    badge: badgeVariant(daemonBadges, str(row, 'status')),
    summary: `${ready}/${desired} nodes ready, ${updated} up-to-date, ${available} available`,
    notes,
    tiles: [
      tile('Desired', desired),
      tile('Current', current, differs(current, desired)),
      tile('Ready', ready),
      tile('Up-to-date', updated),
      tile('Available', available, reachTone(available, desired)),
      tile('Unavailable', num(row, 'numberUnavailable')),
      tile('Misscheduled', misscheduled, troubleTone(misscheduled)),
    ],
    table: {
      headers: ['NAME', 'READY', 'UP-TO-DATE', 'AVAILABLE', 'AGE'],
      cells: [str(row, 'name'), `${ready}/${desired}`, String(updated), String(available), str(row, 'age')],
    },
    metadata: [
      ...base(row, 'DaemonSet'),
      ['Update Strategy', str(row, 'updateStrategy')],
      ['Node Selector', nodeSelectorText(row)],
      ['Max Unavailable', str(row, 'maxUnavailable')],
      ['Max Surge', str(row, 'maxSurge')],
      ['Min Ready Seconds', str(row, 'minReadySeconds')],
      ['Revision History', str(row, 'revisionHistoryLimit')],
      ['Observed Generation', `${str(row, 'observedGeneration')}/${str(row, 'generation')}`],
      ['Collision Count', str(row, 'collisionCount')],
      imagesCount(row),
    ],
    sections: [],
    selectorEmpty: 'No label selector.',
  };
}

export function jobView(row: Row): WorkloadView {
  const active = num(row, 'active');
  const failed = num(row, 'failed');
  const completions = str(row, 'completions');
  return {
    healthTitle: 'Job Health',
    badge: badgeVariant(jobBadges, str(row, 'status')),
    summary: `${completions} completions, ${active} active, ${failed} failed`,
    notes: bool(row, 'suspend') ? ['This Job is suspended. No new pods are created until it is resumed.'] : [],
    tiles: [
      tile('Desired Completions', num(row, 'desiredCompletions')),
      tile('Active', active, active > 0 ? 'warning' : 'muted'),
      tile('Succeeded', num(row, 'succeeded')),
      tile('Failed', failed, troubleTone(failed)),
    ],
    table: {
      headers: ['NAME', 'STATUS', 'COMPLETIONS', 'DURATION', 'AGE'],
      cells: [str(row, 'name'), str(row, 'status'), completions, orDash(str(row, 'duration')), str(row, 'age')],
    },
    metadata: [
      ...base(row, 'Job'),
      ['Owner CronJob', str(row, 'ownerCronJob') || 'manual'],
      ['Completions', completions],
      ['Parallelism', str(row, 'parallelism')],
      ['Backoff Limit', str(row, 'backoffLimit')],
      ['Active Deadline', secondsOr(optNum(row, 'activeDeadlineSeconds'), '-')],
      ['TTL After Finished', secondsOr(optNum(row, 'ttlSecondsAfterFinished'), '-')],
      ['Completion Mode', str(row, 'completionMode')],
      ['Start Time', orDash(str(row, 'startTime'))],
      ['Completion Time', orDash(str(row, 'completionTime'))],
      ['Suspend', yesNo(bool(row, 'suspend'))],
      imagesCount(row),
    ],
    sections: [],
    selectorEmpty: 'No label selector.',
  };
}

const notSet = (value: number | undefined) => (value === undefined ? 'not set' : String(value));

export function cronJobView(row: Row): WorkloadView {
  const suspended = bool(row, 'suspend') === true;
  const activeJobs = num(row, 'activeJobs');
  const successful = str(row, 'successfulJobHistoryLimit');
  const failedHistory = str(row, 'failedJobHistoryLimit');
  return {
    healthTitle: 'CronJob Schedule',
    badge: badgeVariant(cronBadges, str(row, 'status')),
    summary: `${str(row, 'schedule')} · ${activeJobs} active · ${suspended ? 'suspended' : 'scheduling'}`,
    notes: suspended ? ['This CronJob is suspended. No new Jobs are created; already running Jobs continue.'] : [],
    tiles: [
      tile('Active Jobs', activeJobs, activeJobs > 0 ? 'healthy' : 'muted'),
      tile('Successful History', successful),
      tile('Failed History', failedHistory),
      tile('Job Parallelism', optNum(row, 'parallelism') ?? 1),
    ],
    table: {
      headers: ['NAME', 'SCHEDULE', 'SUSPENDED', 'ACTIVE', 'AGE'],
      cells: [str(row, 'name'), str(row, 'schedule'), yesNo(suspended), String(activeJobs), str(row, 'age')],
    },
    metadata: [
      ...base(row, 'CronJob'),
      ['Schedule', str(row, 'schedule')],
      ['Time Zone', str(row, 'timeZone') || 'controller default'],
      ['Concurrency Policy', str(row, 'concurrencyPolicy')],
      ['Starting Deadline', secondsOr(optNum(row, 'startingDeadlineSeconds'), '-')],
      ['Last Schedule', localDateTime(str(row, 'lastScheduleTime')) || '-'],
      ['Last Success', localDateTime(str(row, 'lastSuccessfulTime')) || '-'],
      ['Suspend', yesNo(suspended)],
      ['Successful History', successful],
      ['Failed History', failedHistory],
    ],
    sections: [
      {
        title: 'Job Template',
        rows: [
          ['Completions', notSet(optNum(row, 'completions'))],
          ['Parallelism', notSet(optNum(row, 'parallelism'))],
          ['Backoff Limit', notSet(optNum(row, 'backoffLimit'))],
          ['Active Deadline', secondsOr(optNum(row, 'activeDeadlineSeconds'), 'not set')],
          ['TTL After Finished', secondsOr(optNum(row, 'ttlSecondsAfterFinished'), 'not set')],
          imagesCount(row),
        ],
      },
    ],
    selectorEmpty: 'No label selector on the Job template.',
  };
}
