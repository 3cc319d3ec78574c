import type { PodSummary } from '@/lib/engine-api';
import { stringMap, type Row } from '../lib/row-fields';
import { PodAnnotations } from './pod-annotations';
import { PodLabels } from './pod-labels';
import { PodMetadata } from './pod-metadata';
import { PodProblemCard } from './pod-problem-card';
import { PodQuickCommands } from './pod-quick-commands';

export interface PodOverviewPanelProps {
  pod: PodSummary;
  // The inspector record's status text.
  status: string;
  // The pod address range of the pod's node, when the overview knows it.
  podNodeCIDR?: string;
}

export function PodOverviewPanel({ pod, status, podNodeCIDR }: PodOverviewPanelProps) {
  const row = pod as Row;
  return (
    <div data-testid="pod-overview" className="space-y-3">
      <PodProblemCard pod={pod} />
      <PodMetadata pod={pod} podNodeCIDR={podNodeCIDR} />
      <PodLabels labels={stringMap(row, 'labels')} />
      <PodAnnotations annotations={stringMap(row, 'annotations')} />
      <PodQuickCommands name={pod.name} namespace={pod.namespace} status={status} />
    </div>
  );
}
