'use client';

import { ArrowRight, RefreshCw, Server } from 'lucide-react';
import { StatusBadge } from '@/components/ui/status-badge';
import { Tooltip } from '@/components/ui/tooltip';
import type { FleetCluster } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import {
  authLabel,
  failingWorkloads,
  isUnread,
  issuesLine,
  providerLabel,
  sameClusterLine,
  statusLook,
  updatedAgo,
  unreadLine,
  usageBar,
  type UsageBar,
} from '../lib/fleet-rules';

export interface ClusterCardProps {
  row: FleetCluster;
  // Every row of the snapshot, to name the context a shared cluster is counted from.
  rows: readonly FleetCluster[];
  isCurrent: boolean;
  isOpening: boolean;
  now: number;
  onOpen: (name: string) => void;
  onRetry: () => void;
}

function Tile({ label, value, detail }: { label: string; value: string; detail: string }) {
  return (
    <div className="rounded-md border border-border bg-background/60 px-2 py-1.5">
      <div className="text-[10px] uppercase tracking-wide text-muted">{label}</div>
      <div className="font-mono text-[13px] font-semibold">{value}</div>
      <div className="truncate text-[10px] text-muted">{detail}</div>
    </div>
  );
}

const barTones: Record<UsageBar['tone'], string> = {
  rose: 'bg-rose-500',
  amber: 'bg-amber-500',
  emerald: 'bg-emerald-500',
};

function Bar({ label, bar, detail }: { label: string; bar: UsageBar; detail: string }) {
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center justify-between text-[11px]">
        <span className="text-muted">{label}</span>
        <span className="font-mono">{bar.percent}%</span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-surface-active">
        <div
          data-tone={bar.tone}
          className={cn('h-full rounded-full', barTones[bar.tone])}
          style={{ width: `${bar.percent}%` }}
        />
      </div>
      <div className="text-[10px] text-muted">
        {detail} · {bar.basis}
      </div>
    </div>
  );
}

const unreadTile = { value: '—', detail: 'not readable' };

function Health({ row }: { row: FleetCluster }) {
  const failing = failingWorkloads(row);
  const notReady = row.totalNodes - row.readyNodes;
  const nodesUnread = isUnread(row, 'nodes');
  const unread = unreadLine(row);
  return (
    <>
      <div className="grid grid-cols-3 gap-2">
        <Tile
          label="Nodes"
          {...(nodesUnread
            ? unreadTile
            : {
                value: `${row.readyNodes}/${row.totalNodes}`,
                detail: notReady > 0 ? `${notReady} not ready` : 'all ready',
              })}
        />
        <Tile
          label="Pods"
          {...(isUnread(row, 'pods')
            ? unreadTile
            : {
                value: `${row.runningPods}/${row.totalPods}`,
                detail: row.failedPods > 0 ? `${row.failedPods} failed` : `${row.pendingPods} pending`,
              })}
        />
        <Tile
          label="Warnings"
          {...(isUnread(row, 'events')
            ? unreadTile
            : { value: String(row.warningCount), detail: row.warningCount > 0 ? 'recent events' : 'none' })}
        />
      </div>
      {nodesUnread ? (
        <div className="text-[11px] text-muted">CPU and memory: the nodes are not readable</div>
      ) : (
        <>
          <Bar label="CPU" bar={usageBar(row, 'cpu')} detail={`${row.totalCpuCores} cores`} />
          <Bar label="Memory" bar={usageBar(row, 'memory')} detail={`${row.totalMemoryGiB} GiB`} />
        </>
      )}
      <div className="text-[11px] text-muted">{issuesLine(row)}</div>
      <div
        data-testid="fleet-failing-workloads"
        className={cn('text-[11px]', failing.length > 0 ? 'text-amber-600 dark:text-amber-400' : 'text-muted')}
      >
        {failing.length > 0 ? `Failing: ${failing.join(' · ')}` : 'No failing workloads'}
      </div>
      {unread ? (
        <div data-testid="fleet-unread" className="text-[11px] text-amber-700 dark:text-amber-400">
          {unread}
        </div>
      ) : null}
    </>
  );
}

export function ClusterCard({ row, rows, isCurrent, isOpening, now, onOpen, onRetry }: ClusterCardProps) {
  const look = statusLook(row.status);
  const sameCluster = sameClusterLine(row, rows);
  const offline = row.status !== 'healthy' && row.status !== 'degraded';
  const name = row.contextName;
  return (
    <article
      data-testid="fleet-cluster-card"
      data-context-name={name}
      data-status={row.status}
      className={cn(
        'flex flex-col gap-3 rounded-xl border bg-surface p-4',
        isCurrent ? 'border-accent' : 'border-border',
      )}
    >
      <header className="flex items-start gap-2">
        <Server
          className={cn('mt-0.5 size-4 shrink-0', offline ? 'text-rose-500' : isCurrent ? 'text-accent' : 'text-muted')}
        />
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-1.5">
            <span title={name} className="truncate text-[13px] font-semibold">
              {name}
            </span>
            {isCurrent ? (
              <span className="rounded-full bg-accent/15 px-1.5 text-[10px] font-medium text-accent">Active</span>
            ) : null}
          </div>
          <div className="truncate text-[11px] text-muted">{row.cluster}</div>
        </div>
        <StatusBadge
          data-testid="fleet-cluster-status"
          data-context-name={name}
          variant={look.variant}
          label={look.label}
        />
      </header>
      <Tooltip content={row.server || 'No API server URL'}>
        <div className="truncate rounded-md border border-border bg-background/60 px-2 py-1 font-mono text-[11px] text-muted">
          {row.server || 'No server URL'}
        </div>
      </Tooltip>
      {sameCluster ? (
        <div data-testid="fleet-same-cluster" className="text-[11px] text-muted">
          {sameCluster}
        </div>
      ) : null}
      {offline ? (
        <div className="flex flex-col gap-1 rounded-md border border-rose-500/30 bg-rose-500/10 p-3 text-[12px]">
          <div className="font-medium text-rose-600 dark:text-rose-400">Cluster is unreachable</div>
          <div className="break-words text-muted">{row.error || 'The overview request timed out.'}</div>
          <button
            type="button"
            onClick={onRetry}
            className="mt-1 inline-flex h-7 w-fit items-center gap-1.5 rounded-md border bg-surface px-2.5 text-[11px] hover:bg-surface-hover"
          >
            <RefreshCw className="size-3" />
            Retry
          </button>
        </div>
      ) : (
        <Health row={row} />
      )}
      <footer className="mt-auto flex items-center gap-2 border-t border-border pt-3 text-[11px] text-muted">
        <div className="min-w-0 flex-1">
          <div className="truncate">
            {providerLabel(row.provider)} · {authLabel(row.authType)}
          </div>
          <div>Updated {updatedAgo(row.fetchedAt, now)}</div>
        </div>
        <button
          type="button"
          data-testid="fleet-open-cluster"
          data-context-name={name}
          aria-label={`${isCurrent ? 'Open Overview' : 'Switch & Open'}: ${name}`}
          disabled={isOpening}
          onClick={() => onOpen(name)}
          className="inline-flex h-7 shrink-0 items-center gap-1.5 rounded-md bg-accent px-2.5 font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
        >
          {isOpening ? <RefreshCw className="size-3 animate-spin" /> : <ArrowRight className="size-3" />}
          {isCurrent ? 'Open Overview' : 'Switch & Open'}
        </button>
      </footer>
    </article>
  );
}
