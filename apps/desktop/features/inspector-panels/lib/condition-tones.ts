// How a condition reads: good, a state in progress, or a fault. Pods and
// workloads judge their conditions by different rules.

import type { Tone } from './tones';

export interface Condition {
  type?: string;
  status?: string;
  reason?: string;
  message?: string;
  lastTransitionTime?: string;
}

export type ConditionTone = Extract<Tone, 'healthy' | 'warning' | 'critical' | 'muted'>;

export function podConditionTone({ type, status }: Condition): ConditionTone {
  if (type === 'DisruptionTarget' && status === 'True') return 'warning';
  if (status === 'True') return 'healthy';
  if (status === 'False') return 'critical';
  return 'warning';
}

const failureTypes = new Set(['ReplicaFailure', 'Failed', 'FailureTarget']);
const stuckReason = /fail|deadline|error|backoff/;

export function workloadConditionTone({ type = '', status, reason = '' }: Condition): ConditionTone {
  const failure = failureTypes.has(type);
  if (status === 'True') {
    if (failure) return 'critical';
    return type === 'Progressing' || type === 'Suspended' ? 'warning' : 'healthy';
  }
  if (status === 'False') {
    if (failure || type === 'Suspended') return 'healthy';
    if (type === 'Progressing') return stuckReason.test(reason.toLowerCase()) ? 'critical' : 'healthy';
    return 'critical';
  }
  return 'muted';
}
