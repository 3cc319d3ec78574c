// The cells of the Pods screen's rows. Built again only when a row opens or
// closes: the rows in view are memoised on them, so a batch of pod changes
// redraws only the rows of changed pods.

import { Tooltip } from '@/components/ui';
import { AgeText } from '@/components/ui/age-text';
import { namespaceColumnFit, rowActionsColumn, type ListColumn } from '@/features/list-frame';
import type { PodSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { CopyButton } from './copy-button';
import { NameCell } from './name-cell';
import { PodActionsMenu } from './pod-actions-menu';
import { PodStatusBadge } from './pod-status-badge';

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function restartTone(n: number) {
  if (n === 0) return 'text-muted opacity-60';
  if (n < 10) return 'text-amber-600 dark:text-amber-400';
  return 'text-rose-600 dark:text-rose-400';
}

function RequestCell({ value, what }: { value: string; what: 'CPU' | 'memory' }) {
  if (!value || value === '-')
    return (
      <Tooltip lazy content={`No ${what} request specified`}>
        <span className="text-muted opacity-60">-</span>
      </Tooltip>
    );
  return (
    <Tooltip lazy content={`${what === 'CPU' ? 'CPU' : 'Memory'} Request: ${value}`}>
      <span className="font-mono">{value}</span>
    </Tooltip>
  );
}

export function podColumns(
  expanded: ReadonlySet<string>,
  toggleExpanded: (key: string) => void,
  severalNamespaces: boolean,
): ListColumn<PodSummary>[] {
  return [
    {
      id: 'name',
      header: 'Name',
      sortField: 'name',
      minWidth: 160,
      cell: (pod) => {
        const key = namespacedKey(pod);
        return (
          <NameCell
            name={pod.name}
            open={expanded.has(key)}
            onToggle={() => toggleExpanded(key)}
            labels={{ expand: 'Expand containers & sidecars', collapse: 'Collapse containers' }}
            copyNoun="pod"
          />
        );
      },
    },
    {
      id: 'namespace',
      header: 'Namespace',
      sortField: 'namespace',
      ...namespaceColumnFit(severalNamespaces),
      cell: (pod) => <span className="whitespace-nowrap text-muted">{pod.namespace}</span>,
    },
    {
      id: 'status',
      header: 'Status',
      sortField: 'status',
      width: 130,
      cell: (pod) => <PodStatusBadge pod={pod} />,
    },
    {
      id: 'ready',
      header: 'Ready',
      priority: 2,
      width: 48,
      cell: (pod) => <span className="font-mono">{pod.ready}</span>,
    },
    {
      id: 'restarts',
      header: 'Restarts',
      sortField: 'restarts',
      priority: 2,
      width: 80,
      cell: (pod) => (
        <Tooltip
          lazy
          content={
            pod.restarts === 0 ? '0 restarts' : `${pod.restarts} container restart${pod.restarts > 1 ? 's' : ''}`
          }
        >
          <span className={cn('font-mono', restartTone(pod.restarts))}>{pod.restarts}</span>
        </Tooltip>
      ),
    },
    {
      id: 'node',
      header: 'Node',
      sortField: 'node',
      ownsClicks: true,
      priority: 5,
      width: 130,
      cell: (pod) =>
        pod.nodeName ? (
          <Tooltip lazy content={`Filter pods on node '${pod.nodeName}'`}>
            <button
              type="button"
              onClick={() => useClusterStore.getState().setPodNodeFilter(pod.nodeName)}
              className="max-w-full truncate hover:text-accent"
            >
              {pod.nodeName}
            </button>
          </Tooltip>
        ) : (
          <span className="text-muted">unassigned</span>
        ),
    },
    {
      id: 'ip',
      header: 'IP',
      ownsClicks: true,
      priority: 6,
      width: 104,
      cell: (pod) =>
        text(pod.ip) ? (
          <CopyButton
            text={text(pod.ip)}
            success={`Copied IP: ${text(pod.ip)}`}
            label={`Copy IP ${text(pod.ip)}`}
            tooltip="Click to copy IP"
            className="font-mono"
          >
            {text(pod.ip)}
          </CopyButton>
        ) : (
          <span className="text-muted">-</span>
        ),
    },
    {
      id: 'cpu',
      header: 'CPU',
      priority: 3,
      width: 56,
      cell: (pod) => <RequestCell value={text(pod.cpu)} what="CPU" />,
    },
    {
      id: 'memory',
      header: 'Memory',
      priority: 3,
      width: 64,
      cell: (pod) => <RequestCell value={text(pod.memory)} what="memory" />,
    },
    {
      id: 'age',
      header: 'Age',
      sortField: 'age',
      priority: 1,
      width: 56,
      cell: (pod) => (
        <span className="text-muted">
          <AgeText since={pod.creationTimestamp} fallback={pod.age} />
        </span>
      ),
    },
    rowActionsColumn<PodSummary>((pod) => <PodActionsMenu pod={pod} />),
  ];
}
