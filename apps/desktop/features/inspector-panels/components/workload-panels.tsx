import { Box, Clock, Pause, Play, RotateCcw, Scale, Trash2, Zap } from 'lucide-react';
import type { SummaryRow } from '@/lib/engine-api';
import { bool, type Row } from '../lib/row-fields';
import { cronJobView, daemonSetView, jobView, replicaWorkloadView, type ReplicaKind } from '../lib/workload-view';
import { WorkloadLayout, type PanelAction } from './workload-layout';

export interface ReplicaWorkloadPanelProps {
  kind: ReplicaKind;
  row: SummaryRow;
  onViewPods: () => void;
  onScale: () => void;
  // Offered for Deployments and StatefulSets only.
  onRestart?: () => void;
  onDelete: () => void;
}

export function ReplicaWorkloadPanel({
  kind,
  row,
  onViewPods,
  onScale,
  onRestart,
  onDelete,
}: ReplicaWorkloadPanelProps) {
  const actions: PanelAction[] = [
    { icon: Box, label: 'View Pods', onClick: onViewPods },
    { icon: Scale, label: 'Scale', onClick: onScale },
    ...(kind !== 'ReplicaSet' && onRestart ? [{ icon: RotateCcw, label: 'Restart Rollout', onClick: onRestart }] : []),
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true },
  ];
  return <WorkloadLayout row={row as Row} view={replicaWorkloadView(kind, row as Row)} actions={actions} />;
}

export interface DaemonSetPanelProps {
  row: SummaryRow;
  onViewPods: () => void;
  onRestart: () => void;
  onDelete: () => void;
}

export function DaemonSetPanel({ row, onViewPods, onRestart, onDelete }: DaemonSetPanelProps) {
  const actions: PanelAction[] = [
    { icon: Box, label: 'View Pods', onClick: onViewPods },
    { icon: RotateCcw, label: 'Restart Rollout', onClick: onRestart },
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true },
  ];
  return <WorkloadLayout row={row as Row} view={daemonSetView(row as Row)} actions={actions} />;
}

export interface JobPanelProps {
  row: SummaryRow;
  onViewPods: () => void;
  onDelete: () => void;
}

export function JobPanel({ row, onViewPods, onDelete }: JobPanelProps) {
  const actions: PanelAction[] = [
    { icon: Box, label: 'View Pods', onClick: onViewPods },
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true },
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
}

export function CronJobPanel({ row, onViewJobs, onTrigger, onToggleSuspend, onDelete }: CronJobPanelProps) {
  const suspended = bool(row as Row, 'suspend') === true;
  const actions: PanelAction[] = [
    { icon: Clock, label: 'View Jobs', onClick: onViewJobs },
    { icon: Zap, label: 'Trigger Now', onClick: onTrigger },
    suspended
      ? { icon: Play, label: 'Resume Schedule', onClick: onToggleSuspend }
      : { icon: Pause, label: 'Suspend Schedule', onClick: onToggleSuspend },
    { icon: Trash2, label: 'Delete', onClick: onDelete, danger: true },
  ];
  return <WorkloadLayout row={row as Row} view={cronJobView(row as Row)} actions={actions} />;
}
