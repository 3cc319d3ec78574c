'use client';

// Cells the workload tables share: counts against the desired count, the
// ready count tinted by its ratio, and a chip with a tooltip.

import type { ReactNode } from 'react';
import { Tooltip } from '@/components/ui';
import { readyTone, type ListColumn } from '@/features/list-frame';
import { cn } from '@/lib/cn';
import { Chip } from './workload-detail';

const amber = 'text-amber-600 dark:text-amber-400';
const rose = 'text-rose-600 dark:text-rose-400';

// A count; amber when `off` holds (differs from, or falls below, the desired count).
export function CountCell({ value, off, tooltip }: { value: ReactNode; off?: boolean; tooltip: string }) {
  return (
    <Tooltip content={tooltip}>
      <span className={cn('font-mono', off && amber)}>{value}</span>
    </Tooltip>
  );
}

export function ReadyCell({
  text,
  ready,
  desired,
  tooltip,
}: {
  text: ReactNode;
  ready: number;
  desired: number;
  tooltip: string;
}) {
  const tone = readyTone(ready, desired);
  return (
    <Tooltip content={tooltip}>
      <span className={cn('font-mono', tone === 'warning' && amber, tone === 'critical' && rose)}>{text}</span>
    </Tooltip>
  );
}

export function ChipCell({ text, tooltip }: { text: string | undefined; tooltip?: string }) {
  if (!text) return null;
  return (
    <Tooltip content={tooltip ?? text}>
      <span className="inline-flex max-w-40">
        <Chip>{text}</Chip>
      </span>
    </Tooltip>
  );
}

export function Faded({ children }: { children: ReactNode }) {
  return <span className="text-muted">{children}</span>;
}

export interface ReplicaCounts {
  desired: number;
  current: number;
  ready: number;
}

// "Desired", "Current" and "Ready" of the ReplicaSet, StatefulSet and DaemonSet tables.
export function replicaColumns<T>(counts: (row: T) => ReplicaCounts, unit: 'replicas' | 'nodes'): ListColumn<T>[] {
  return [
    {
      id: 'desired',
      header: 'Desired',
      width: 64,
      cell: (row) => {
        const { desired } = counts(row);
        return <CountCell value={desired} tooltip={`${desired} desired ${unit}`} />;
      },
    },
    {
      id: 'current',
      header: 'Current',
      width: 64,
      cell: (row) => {
        const { desired, current } = counts(row);
        return <CountCell value={current} off={current !== desired} tooltip={`${current} current ${unit}`} />;
      },
    },
    {
      id: 'ready',
      header: 'Ready',
      sortField: 'ready',
      // Kept longest of the counts.
      priority: 2,
      width: 64,
      cell: (row) => {
        const { desired, ready } = counts(row);
        return (
          <ReadyCell text={ready} ready={ready} desired={desired} tooltip={`${ready} of ${desired} ${unit} ready`} />
        );
      },
    },
  ];
}
