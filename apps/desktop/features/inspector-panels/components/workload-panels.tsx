import { Box, Clock, Pause, Play, RotateCcw, Scale, Trash2, Zap } from 'lucide-react';
import type { KindAction } from '@/features/permissions/lib/action-access';
import type { SummaryRow } from '@/lib/engine-api';
import { bool, type Row } from '../lib/row-fields';
import { cronJobView, daemonSetView, jobView, replicaWorkloadView, type ReplicaKind } from '../lib/workload-view';
import { WorkloadLayout, type PanelAction } from './workload-layout';

// Why the identity may not take an action, or undefined while it may.
export type Refusal = (action: KindAction) => string | undefined;
const offered: Refusal = () => undefined;

export interface ReplicaWorkloadPanelProps {
  kind: ReplicaKind;
  row: SummaryRow;
  onViewPods: () => void;
  onScale: () => void;
  // Offered for Deployments and StatefulSets only.
  onRestart?: () => void;
  onDelete: () => void;
  refusal?: Refusal;
}

export function ReplicaWorkloadPanel({
  kind,
  row,
  onViewPods,
  onScale,
  onRestart,
  onDelete,
  refusal = offered,
}: ReplicaWorkloadPanelProps) {
  const actions: PanelAction[] = [
    { icon: Box, label: 'View Pods', onClick: onViewPods },
    { icon: Scale, label: 'Scale', onClick: onScale, denied: refusal('scale') },
    ...(kind !== 'ReplicaSet' && onRestart
      ? [{ icon: RotateCcw, label: 'Restart Rollout', onClick: onRestart, denied: refusal('restart') }]
      : []),
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true, denied: refusal('delete') },
  ];
  return <WorkloadLayout row={row as Row} view={replicaWorkloadView(kind, row as Row)} actions={actions} />;
}

export interface DaemonSetPanelProps {
  row: SummaryRow;
  onViewPods: () => void;
  onRestart: () => void;
  onDelete: () => void;
  refusal?: Refusal;
}

export function DaemonSetPanel({ row, onViewPods, onRestart, onDelete, refusal = offered }: DaemonSetPanelProps) {
  const actions: PanelAction[] = [
    { icon: Box, label: 'View Pods', onClick: onViewPods },
    { icon: RotateCcw, label: 'Restart Rollout', onClick: onRestart, denied: refusal('restart') },
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true, denied: refusal('delete') },
  ];
  return <WorkloadLayout row={row as Row} view={daemonSetView(row as Row)} actions={actions} />;
}

export interface JobPanelProps {
  row: SummaryRow;
  onViewPods: () => void;
  onDelete: () => void;
  refusal?: Refusal;
}

export function JobPanel({ row, onViewPods, onDelete, refusal = offered }: JobPanelProps) {
  const actions: PanelAction[] = [
    { icon: Box, label: 'View Pods', onClick: onViewPods },
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true, denied: refusal('delete') },
  ];
  return <WorkloadLayout row={row as Row} view={jobView(row as Row)} actions={actions} />;
}

export interface CronJobPanelProps {
  row: SummaryRow;
  onViewJobs: () => void;
  onTrigger: () => void;
  // Resumes a suspended cron job, suspends any other.
  onToggleSuspend: () => void;
  onDelete: () => void;
  refusal?: Refusal;
}

export function CronJobPanel({
  row,
  onViewJobs,
  onTrigger,
  onToggleSuspend,
  onDelete,
  refusal = offered,
}: CronJobPanelProps) {
  const suspended = bool(row as Row, 'suspend') === true;
  const actions: PanelAction[] = [
    { icon: Clock, label: 'View Jobs', onClick: onViewJobs },
    { icon: Zap, label: 'Trigger Now', onClick: onTrigger, denied: refusal('trigger') },
    suspended
      ? { icon: Play, label: 'Resume Schedule', onClick: onToggleSuspend, denied: refusal('resume') }
      : { icon: Pause, label: 'Suspend Schedule', onClick: onToggleSuspend, denied: refusal('suspend') },
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true, denied: refusal('delete') },
  ];
  return <WorkloadLayout row={row as Row} view={cronJobView(row as Row)} actions={actions} />;
}
