// The table of workload controller screens: per kind its nouns, toolbar
// texts, status pills, search fields, readiness, status badge and empty
// texts. A screen is its entry here plus its columns and detail section.

import { CircleCheck, Clock, Play } from 'lucide-react';
import type { PillItem, WorkloadEmptyTexts } from '@/features/list-frame';
import type { StatusVariant } from '@/components/ui/status-badge';
import type {
  CronJobSummary,
  DaemonSetSummary,
  DeploymentSummary,
  JobSummary,
  ReplicaSetSummary,
  StatefulSetSummary,
} from '@/lib/engine-api';
import type { SearchFields, WorkloadPill, WorkloadRowBase, WorkloadSortField } from './workload-pipeline';

export interface KindPill<T> extends WorkloadPill<T>, Pick<PillItem, 'label' | 'marker' | 'icon' | 'iconGreen'> {}

export interface Badge {
  variant: StatusVariant;
  label: string;
  pulse: boolean;
}

export interface WorkloadKindEntry<T extends WorkloadRowBase> {
  kind: 'Deployment' | 'ReplicaSet' | 'StatefulSet' | 'DaemonSet' | 'Job' | 'CronJob';
  // "Refreshed <noun> telemetry".
  refreshNoun: string;
  // Footer, offline text and empty texts.
  plural: string;
  // Selection toolbar and copy-name texts; absent where rows are not selectable.
  selection?: { one: string; many: string };
  copyNoun?: string;
  placeholder: string;
  searchLabel: string;
  refreshLabel: string;
  pills: readonly KindPill<T>[];
  searchFields: SearchFields<T>;
  sortFields: readonly WorkloadSortField[];
  readiness?: (row: T) => { ready: number; desired: number };
  badge: (row: T) => Badge;
  menuUpwardBelow: number;
  skeleton: { rows: number; columns: number };
  // The empty panel's texts for the four controller screens' shared rule.
  empty?: WorkloadEmptyTexts;
}

const n = (v: number | undefined) => v ?? 0;
const is = (status: string) => (row: { status: string }) => row.status === status;
const common = (row: WorkloadRowBase & { images?: string[] | null; selector?: Record<string, string> }) => [
  row.name,
  row.namespace,
  row.status,
  ...(row.images ?? []),
  row.selector,
];

// "Healthy", "Degraded", "Progressing"; the rest muted.
export function controllerBadge(status: string): Badge {
  const variant: StatusVariant =
    status === 'Healthy'
      ? 'healthy'
      : status === 'Degraded'
        ? 'critical'
        : status === 'Progressing'
          ? 'pending'
          : 'muted';
  return { variant, label: status, pulse: status === 'Progressing' || status === 'Degraded' };
}

const controllerPills = <T extends WorkloadRowBase>(scaledDown: boolean): KindPill<T>[] => [
  { id: 'all', label: 'All' },
  { id: 'healthy', label: 'Healthy', matches: is('Healthy') },
  { id: 'progressing', label: 'Progressing', marker: 'pending', matches: is('Progressing') },
  { id: 'degraded', label: 'Degraded', marker: 'warning', matches: is('Degraded') },
  ...(scaledDown
    ? [{ id: 'scaleddown', label: 'Scaled Down', marker: 'scaled-down', matches: is('Scaled Down') } as const]
    : []),
];

const scopeSort: readonly WorkloadSortField[] = ['name', 'namespace', 'status', 'ready', 'age'];

export const isDeploymentPaused = (row: DeploymentSummary) => row.status === 'Paused' || row.paused === true;

export const deploymentsKind: WorkloadKindEntry<DeploymentSummary> = {
  kind: 'Deployment',
  refreshNoun: 'deployment',
  plural: 'deployments',
  selection: { one: 'deployment', many: 'deployments' },
  copyNoun: 'deployment',
  placeholder: 'Filter deployments by name, image, selector...',
  searchLabel: 'Filter deployments',
  refreshLabel: 'Refresh deployments',
  pills: [
    { id: 'all', label: 'All' },
    { id: 'healthy', label: 'Healthy', matches: (r) => r.status === 'Healthy' || r.status === 'Scaled Down' },
    { id: 'progressing', label: 'Progressing', marker: 'pending', matches: is('Progressing') },
    { id: 'degraded', label: 'Degraded', marker: 'warning', matches: is('Degraded') },
    { id: 'paused', label: 'Paused', marker: 'paused', matches: isDeploymentPaused },
  ],
  searchFields: common,
  sortFields: scopeSort,
  readiness: (r) => ({ ready: n(r.readyReplicas), desired: n(r.desiredReplicas) }),
  badge: (r) => {
    const b = controllerBadge(r.status);
    return isDeploymentPaused(r) ? { ...b, variant: 'warning' } : b;
  },
  menuUpwardBelow: 420,
  skeleton: { rows: 10, columns: 10 },
  empty: {
    plural: 'deployments',
    Plural: 'Deployments',
    calmFilters: ['degraded', 'progressing'],
    statusTexts: {
      degraded: {
        title: 'All Deployments Healthy',
        description: (c, scope) => `All ${c} deployments in ${scope} have satisfied their availability conditions.`,
      },
      progressing: {
        title: 'All Rollouts Complete',
        description: (c, scope) =>
          `Zero active rollouts. All ${c} deployments in ${scope} have converged on their desired replica count.`,
      },
      paused: { title: 'No Paused Deployments' },
    },
    emptyCluster: {
      title: 'No Deployments Found',
      description: 'No deployments are present in the connected cluster. Create one to begin tracking rollout health.',
    },
    criteria: 'rollout status',
    command: ['create', 'deployment', 'demo-app', '--image=nginx', '--replicas=2'],
  },
};

export const replicaSetsKind: WorkloadKindEntry<ReplicaSetSummary> = {
  kind: 'ReplicaSet',
  refreshNoun: 'ReplicaSet',
  plural: 'replicasets',
  selection: { one: 'ReplicaSet', many: 'ReplicaSets' },
  copyNoun: 'replicaset',
  placeholder: 'Filter replicasets by name, owner, image, selector...',
  searchLabel: 'Filter replicasets',
  refreshLabel: 'Refresh replicasets',
  pills: controllerPills(true),
  searchFields: (r) => [...common(r), r.ownerDeployment],
  sortFields: scopeSort,
  readiness: (r) => ({ ready: n(r.readyReplicas), desired: n(r.desiredReplicas) }),
  badge: (r) => controllerBadge(r.status),
  menuUpwardBelow: 420,
  skeleton: { rows: 10, columns: 8 },
  empty: {
    plural: 'replicasets',
    Plural: 'ReplicaSets',
    calmFilters: ['degraded', 'progressing', 'scaleddown'],
    statusTexts: {
      degraded: {
        title: 'All ReplicaSets Healthy',
        description: (c, scope) => `All ${c} replicasets in ${scope} report ready replicas and no replica failures.`,
      },
      progressing: {
        title: 'All ReplicaSets Settled',
        description: (c, scope) =>
          `Zero active replica transitions. All ${c} replicasets in ${scope} have converged on their desired replica count.`,
      },
      scaleddown: { title: 'No Scaled Down ReplicaSets' },
    },
    emptyCluster: {
      title: 'No ReplicaSets Found',
      description:
        'No ReplicaSets are present in the connected cluster. ReplicaSets are created automatically by Deployments.',
    },
    criteria: 'status',
    command: ['create', 'deployment', 'demo-app', '--image=nginx', '--replicas=2'],
  },
};

export const statefulSetsKind: WorkloadKindEntry<StatefulSetSummary> = {
  kind: 'StatefulSet',
  refreshNoun: 'StatefulSet',
  plural: 'statefulsets',
  selection: { one: 'StatefulSet', many: 'StatefulSets' },
  copyNoun: 'statefulset',
  placeholder: 'Filter statefulsets by name, service, image, selector...',
  searchLabel: 'Filter statefulsets',
  refreshLabel: 'Refresh statefulsets',
  pills: controllerPills(true),
  searchFields: (r) => [
    ...common(r),
    r.serviceName,
    r.currentRevision,
    r.updateRevision,
    r.podManagementPolicy,
    r.updateStrategy,
  ],
  sortFields: scopeSort,
  readiness: (r) => ({ ready: n(r.readyReplicas), desired: n(r.desiredReplicas) }),
  badge: (r) => controllerBadge(r.status),
  menuUpwardBelow: 420,
  skeleton: { rows: 10, columns: 10 },
  empty: {
    plural: 'statefulsets',
    Plural: 'StatefulSets',
    calmFilters: ['degraded', 'progressing', 'scaleddown'],
    statusTexts: {
      degraded: {
        title: 'All StatefulSets Healthy',
        description: (c, scope) => `All ${c} statefulsets in ${scope} report ready replicas.`,
      },
      progressing: {
        title: 'All StatefulSets Settled',
        description: (c, scope) =>
          `Zero active StatefulSet transitions. All ${c} statefulsets in ${scope} have converged on their desired revision.`,
      },
      scaleddown: { title: 'No Scaled Down StatefulSets' },
    },
    emptyCluster: {
      title: 'No StatefulSets Found',
      description:
        'No StatefulSets are present in the connected cluster. StatefulSets provide stable pod identity and persistent storage for stateful applications.',
    },
    criteria: 'status',
    command: ['get', 'statefulsets'],
  },
};

export const daemonSetsKind: WorkloadKindEntry<DaemonSetSummary> = {
  kind: 'DaemonSet',
  refreshNoun: 'DaemonSet',
  plural: 'daemonsets',
  selection: { one: 'DaemonSet', many: 'DaemonSets' },
  copyNoun: 'daemonset',
  placeholder: 'Filter daemonsets by name, node selector, image, selector...',
  searchLabel: 'Filter daemonsets',
  refreshLabel: 'Refresh daemonsets',
  pills: controllerPills(false),
  searchFields: (r) => [...common(r), r.updateStrategy, r.nodeSelector],
  sortFields: scopeSort,
  readiness: (r) => ({ ready: n(r.numberReady), desired: n(r.desiredNumberScheduled) }),
  badge: (r) => controllerBadge(r.status),
  menuUpwardBelow: 420,
  skeleton: { rows: 10, columns: 11 },
  empty: {
    plural: 'daemonsets',
    Plural: 'DaemonSets',
    calmFilters: ['degraded', 'progressing'],
    statusTexts: {
      degraded: {
        title: 'All DaemonSets Healthy',
        description: (c, scope) => `All ${c} daemonsets in ${scope} have ready daemon pods.`,
      },
      progressing: {
        title: 'All DaemonSets Settled',
        description: (c, scope) =>
          `Zero active DaemonSet transitions. All ${c} daemonsets in ${scope} are on their desired revision.`,
      },
    },
    emptyCluster: {
      title: 'No DaemonSets Found',
      description: 'No DaemonSets are present in the connected cluster. DaemonSets run one pod on every matching node.',
    },
    criteria: 'status',
    command: ['get', 'daemonsets'],
  },
};

export const jobsKind: WorkloadKindEntry<JobSummary> = {
  kind: 'Job',
  refreshNoun: 'Job',
  plural: 'jobs',
  selection: { one: 'Job', many: 'Jobs' },
  placeholder: 'Filter jobs by name, owner, image, selector...',
  searchLabel: 'Filter jobs',
  refreshLabel: 'Refresh jobs',
  pills: [
    { id: 'all', label: 'All' },
    {
      id: 'running',
      label: 'Running',
      marker: 'pending',
      matches: (r) => r.status === 'Running' || r.status === 'Pending',
    },
    { id: 'complete', label: 'Complete', icon: CircleCheck, iconGreen: true, matches: is('Complete') },
    { id: 'failed', label: 'Failed', marker: 'warning', matches: is('Failed') },
    { id: 'suspended', label: 'Suspended', marker: 'suspended', matches: is('Suspended') },
  ],
  searchFields: (r) => [...common(r), r.ownerCronJob, r.completionMode],
  sortFields: ['name', 'namespace', 'status', 'age'],
  badge: ({ status }) => ({
    variant:
      status === 'Complete'
        ? 'healthy'
        : status === 'Failed'
          ? 'critical'
          : status === 'Suspended'
            ? 'warning'
            : status === 'Running'
              ? 'pending'
              : 'muted',
    label: status,
    pulse: status === 'Running',
  }),
  menuUpwardBelow: 320,
  skeleton: { rows: 8, columns: 8 },
};

export const cronJobsKind: WorkloadKindEntry<CronJobSummary> = {
  kind: 'CronJob',
  refreshNoun: 'CronJob',
  plural: 'cronjobs',
  placeholder: 'Filter cronjobs by name, schedule, timezone...',
  searchLabel: 'Filter cronjobs',
  refreshLabel: 'Refresh cronjobs',
  pills: [
    { id: 'all', label: 'All' },
    { id: 'active', label: 'Active', marker: 'active', icon: Play, iconGreen: true, matches: is('Active') },
    { id: 'idle', label: 'Idle', icon: Clock, matches: is('Idle') },
    { id: 'suspended', label: 'Suspended', marker: 'suspended', matches: is('Suspended') },
  ],
  searchFields: (r) => [...common(r), r.schedule, r.timeZone, r.concurrencyPolicy],
  sortFields: ['name', 'namespace', 'status', 'age'],
  badge: ({ status }) => ({
    variant: status === 'Active' ? 'healthy' : status === 'Suspended' ? 'warning' : 'muted',
    label: status,
    pulse: status === 'Active',
  }),
  menuUpwardBelow: 360,
  skeleton: { rows: 8, columns: 9 },
};
