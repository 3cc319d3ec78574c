// The rows of the workload controller lists, as the interface reads them.
// Members the reply check does not prove are optional; counts the engine
// leaves out read as 0 where they are used.

import type { SummaryRow } from './wire-types';

export interface WorkloadCondition {
  type: string;
  status: string;
  reason?: string;
  message?: string;
}

// Members every controller row carries.
interface ControllerRow extends SummaryRow {
  namespace: string;
  status: string;
  age?: string;
  creationTimestamp?: string;
  images?: string[] | null;
  selector?: Record<string, string>;
  labels?: Record<string, string>;
  conditions?: WorkloadCondition[] | null;
}

export interface DeploymentSummary extends ControllerRow {
  ready?: string;
  desiredReplicas?: number;
  readyReplicas?: number;
  updatedReplicas?: number;
  availableReplicas?: number;
  unavailableReplicas?: number;
  strategy?: string;
  revision?: string;
  paused?: boolean;
  generation?: number;
  observedGeneration?: number;
}

export interface ReplicaSetSummary extends ControllerRow {
  ready?: string;
  desiredReplicas?: number;
  currentReplicas?: number;
  readyReplicas?: number;
  availableReplicas?: number;
  ownerDeployment?: string;
  revision?: string;
}

export interface StatefulSetSummary extends ControllerRow {
  ready?: string;
  desiredReplicas?: number;
  currentReplicas?: number;
  readyReplicas?: number;
  updatedReplicas?: number;
  availableReplicas?: number;
  serviceName?: string;
  podManagementPolicy?: string;
  updateStrategy?: string;
  partition?: number;
  maxUnavailable?: string;
  currentRevision?: string;
  updateRevision?: string;
  revisionHistoryLimit?: number;
  minReadySeconds?: number;
  volumeClaimTemplates?: string[] | null;
  persistentVolumeClaimRetentionWhenDeleted?: string;
  persistentVolumeClaimRetentionWhenScaled?: string;
  ordinalsStart?: number;
  collisionCount?: number;
  generation?: number;
  observedGeneration?: number;
}

export interface DaemonSetSummary extends ControllerRow {
  ready?: string;
  desiredNumberScheduled?: number;
  currentNumberScheduled?: number;
  numberReady?: number;
  updatedNumberScheduled?: number;
  numberAvailable?: number;
  numberUnavailable?: number;
  numberMisscheduled?: number;
  nodeSelector?: Record<string, string>;
  updateStrategy?: string;
  maxUnavailable?: string;
  maxSurge?: string;
  minReadySeconds?: number;
  revisionHistoryLimit?: number;
  collisionCount?: number;
  generation?: number;
  observedGeneration?: number;
}

export interface JobSummary extends ControllerRow {
  completions?: string;
  desiredCompletions?: number;
  active?: number;
  succeeded?: number;
  failed?: number;
  duration?: string;
  startTime?: string;
  completionTime?: string;
  ownerCronJob?: string;
  parallelism?: number;
  backoffLimit?: number;
  activeDeadlineSeconds?: number;
  ttlSecondsAfterFinished?: number;
  suspend?: boolean;
  completionMode?: string;
}

export interface CronJobSummary extends ControllerRow {
  schedule?: string;
  timeZone?: string;
  suspend?: boolean;
  concurrencyPolicy?: string;
  startingDeadlineSeconds?: number;
  successfulJobHistoryLimit?: number;
  failedJobHistoryLimit?: number;
  activeJobs?: number;
  lastScheduleTime?: string;
  lastSuccessfulTime?: string;
  parallelism?: number;
  completions?: number;
  backoffLimit?: number;
  activeDeadlineSeconds?: number;
  ttlSecondsAfterFinished?: number;
}
