// The empty panels of the Jobs and CronJobs screens: no code snippet, no
// namespace suggestions and no secondary action; Jobs also know the owner filter.

import type { WorkloadEmptyState } from '@/features/list-frame';
import { elsewhereText } from '@/features/list-frame/lib/namespace-counts';

export interface BatchEmptyInputs {
  namespace: string;
  search: string;
  statusFilter: string;
  // Rows loaded in every namespace.
  loaded: number;
  // The identity may list only its namespace: the others' rows are unknown.
  othersUnseen?: boolean;
  // Jobs only: the CronJob whose Jobs are shown.
  owner?: string | null;
}

function shared(
  i: BatchEmptyInputs,
  filtered: boolean,
  Plural: string,
): Pick<WorkloadEmptyState, 'scopeBadge' | 'suggestions' | 'action' | 'variant'> {
  const searching = i.search.trim() !== '';
  return {
    variant: filtered ? 'search' : 'empty',
    scopeBadge: filtered
      ? searching
        ? `Query: "${i.search}"`
        : `Status: ${i.statusFilter}`
      : `Namespace: ${i.namespace}`,
    suggestions: [],
    action: filtered ? { label: 'Clear Filters', id: 'clear-filters' } : { label: `Reload ${Plural}`, id: 'reload' },
  };
}

const filterWord = (i: BatchEmptyInputs) => (i.search.trim() !== '' ? i.search : i.statusFilter);

export function jobsEmptyState(i: BatchEmptyInputs): WorkloadEmptyState {
  const owner = i.owner ?? null;
  const filtered = i.search.trim() !== '' || i.statusFilter !== 'all' || owner !== null;
  const all = i.namespace === 'all';
  return {
    ...shared(i, filtered, 'Jobs'),
    title:
      owner !== null
        ? `No Jobs for CronJob "${owner}"`
        : filtered
          ? `No jobs match filter "${filterWord(i)}"`
          : !all
            ? `No jobs in "${i.namespace}"`
            : 'No Jobs Found',
    description:
      owner !== null
        ? `The selected CronJob has no retained Job history in ${all ? 'the cluster' : `namespace "${i.namespace}"`}.`
        : filtered
          ? 'No Job matches the active search or status filter.'
          : !all
            ? `Namespace "${i.namespace}" has no Jobs.${elsewhereText(i.othersUnseen, `${i.loaded} Jobs are active in other namespaces.`)}`
            : 'Jobs run pods to completion. They are created manually or by a CronJob.',
  };
}

export function cronJobsEmptyState(i: BatchEmptyInputs): WorkloadEmptyState {
  const filtered = i.search.trim() !== '' || i.statusFilter !== 'all';
  const all = i.namespace === 'all';
  return {
    ...shared(i, filtered, 'CronJobs'),
    title: filtered
      ? `No cronjobs match filter "${filterWord(i)}"`
      : !all
        ? `No cronjobs in "${i.namespace}"`
        : 'No CronJobs Found',
    description: filtered
      ? 'No CronJob matches the active search or status filter.'
      : !all
        ? `Namespace "${i.namespace}" has no CronJobs.${elsewhereText(i.othersUnseen, `${i.loaded} CronJobs are active in other namespaces.`)}`
        : 'CronJobs create Jobs on a schedule. Suspend or trigger them independently.',
  };
}
