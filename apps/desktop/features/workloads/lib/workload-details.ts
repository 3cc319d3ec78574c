// The property cells, chips and notes of the workload detail sections, as
// pure functions of a row.

import type { CronJobSummary, DaemonSetSummary, JobSummary, StatefulSetSummary } from '@/lib/engine-api';

const n = (v: number | undefined) => v ?? 0;
const seconds = (v: number | undefined) => (n(v) > 0 ? `${v}s` : '-');
const orNotSet = (v: number | undefined) => (v === undefined ? 'not set' : String(v));

// A cluster time as local date and time, or "-".
export function localDateTime(text: string | undefined): string {
  if (!text) return '-';
  const at = new Date(text);
  return Number.isNaN(at.getTime()) ? '-' : at.toLocaleString();
}

// "RollingUpdate · partition 2" when a partition holds pods back.
export function strategyChipText(r: Pick<StatefulSetSummary, 'updateStrategy' | 'partition'>): string {
  const strategy = r.updateStrategy ?? 'RollingUpdate';
  return strategy === 'RollingUpdate' && n(r.partition) > 0 ? `${strategy} \u00b7 partition ${r.partition}` : strategy;
}

export function statefulSetProperties(r: StatefulSetSummary): Array<[string, string]> {
  const templates = r.volumeClaimTemplates ?? [];
  return [
    ['Service', r.serviceName || 'none'],
    ['Pod Management', r.podManagementPolicy ?? 'OrderedReady'],
    ['Update Strategy', r.updateStrategy ?? 'RollingUpdate'],
    ['Partition', String(n(r.partition))],
    ['Max Unavailable', r.maxUnavailable || '-'],
    ['Current Revision', r.currentRevision || '-'],
    ['Update Revision', r.updateRevision || '-'],
    ['Revision History', String(r.revisionHistoryLimit ?? 10)],
    ['Min Ready Seconds', String(n(r.minReadySeconds))],
    ['Ordinals Start', String(n(r.ordinalsStart))],
    ['Observed Generation', `${n(r.observedGeneration)}/${n(r.generation)}`],
    ['Collision Count', String(n(r.collisionCount))],
    ['PVC Templates', templates.length > 0 ? templates.join(', ') : 'none'],
    ['PVC Retain on Delete', r.persistentVolumeClaimRetentionWhenDeleted ?? 'Retain'],
    ['PVC Retain on Scale', r.persistentVolumeClaimRetentionWhenScaled ?? 'Retain'],
  ];
}

export function statefulSetNotes(r: StatefulSetSummary): string[] {
  const notes: string[] = [];
  if (r.updateStrategy === 'OnDelete')
    notes.push('OnDelete strategy: a rollout patches the pod template, but pods update only when you delete them.');
  if (
    r.persistentVolumeClaimRetentionWhenDeleted === 'Delete' ||
    r.persistentVolumeClaimRetentionWhenScaled === 'Delete'
  )
    notes.push(
      'PVC retention policy deletes persistent volume claims when this StatefulSet is deleted or scaled down.',
    );
  return notes;
}

const nodeSelectorEntries = (r: DaemonSetSummary) => Object.entries(r.nodeSelector ?? {}).map(([k, v]) => `${k}=${v}`);

// The first node-selector entry and "+<n>" for the rest; undefined for all nodes.
export function nodeSelectorChip(r: DaemonSetSummary): { text: string; tooltip: string } | undefined {
  const list = nodeSelectorEntries(r);
  if (list.length === 0) return undefined;
  return { text: list.length > 1 ? `${list[0]} +${list.length - 1}` : list[0]!, tooltip: list.join(', ') };
}

export const daemonSetStrategyText = (r: DaemonSetSummary) =>
  [
    r.updateStrategy ?? 'RollingUpdate',
    `max unavailable ${r.maxUnavailable ?? '1'}`,
    `max surge ${r.maxSurge ?? '0'}`,
  ].join(' \u00b7 ');

export function daemonSetProperties(r: DaemonSetSummary): Array<[string, string]> {
  const list = nodeSelectorEntries(r);
  return [
    ['Node Selector', list.length > 0 ? list.join(', ') : 'all nodes'],
    ['Update Strategy', r.updateStrategy ?? 'RollingUpdate'],
    ['Max Unavailable', r.maxUnavailable ?? '1'],
    ['Max Surge', r.maxSurge ?? '0'],
    ['Min Ready Seconds', String(n(r.minReadySeconds))],
    ['Revision History', String(r.revisionHistoryLimit ?? 10)],
    ['Collision Count', String(n(r.collisionCount))],
    ['Observed Generation', `${n(r.observedGeneration)}/${n(r.generation)}`],
  ];
}

export function jobProperties(j: JobSummary): Array<[string, string]> {
  return [
    ['Completions', j.completions ?? '-'],
    ['Parallelism', String(j.parallelism ?? 1)],
    ['Backoff Limit', String(j.backoffLimit ?? 6)],
    ['Active Deadline', seconds(j.activeDeadlineSeconds)],
    ['TTL After Finished', seconds(j.ttlSecondsAfterFinished)],
    ['Completion Mode', j.completionMode ?? 'NonIndexed'],
    ['Start Time', j.startTime || '-'],
    ['Completion Time', j.completionTime || '-'],
    ['Owner CronJob', j.ownerCronJob || 'none'],
  ];
}

export function cronJobProperties(c: CronJobSummary): Array<[string, string]> {
  return [
    ['Schedule', c.schedule ?? '-'],
    ['Time Zone', c.timeZone || 'controller default'],
    ['Concurrency Policy', c.concurrencyPolicy ?? 'Allow'],
    ['Starting Deadline', seconds(c.startingDeadlineSeconds)],
    ['Last Schedule', localDateTime(c.lastScheduleTime)],
    ['Last Success', localDateTime(c.lastSuccessfulTime)],
    ['Job Completions', orNotSet(c.completions)],
    ['Job Parallelism', orNotSet(c.parallelism)],
    ['Job Backoff Limit', orNotSet(c.backoffLimit)],
    ['Job Active Deadline', c.activeDeadlineSeconds === undefined ? 'not set' : `${c.activeDeadlineSeconds}s`],
    ['Job TTL', c.ttlSecondsAfterFinished === undefined ? 'not set' : `${c.ttlSecondsAfterFinished}s`],
    ['Suspended', c.suspend ? 'Yes' : 'No'],
  ];
}
