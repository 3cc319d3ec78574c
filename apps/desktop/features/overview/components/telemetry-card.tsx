'use client';

import { type KeyboardEvent, type ReactNode } from 'react';
import { AnimatedNumber } from '@/components/ui/animated-number';
import { NODES_SECTION } from '@/features/app-frame/lib/navigate';
import { cn } from '@/lib/cn';
import { unreadText } from '@/lib/errors/unread';
import { openPodsView } from '../lib/overview-actions';
import {
  barTone,
  barWidth,
  figureUnread,
  loadWord,
  type Overview,
  type TelemetryMode,
  tileFigures,
  unreadReason,
} from '../lib/overview-rules';

export interface TelemetryCardProps {
  overview: Overview;
  mode: TelemetryMode;
  chosenMode: TelemetryMode;
  onMode: (mode: TelemetryMode) => void;
  scoped: boolean;
  namespace: string;
  scopedPodCount: number;
  hostingNodes: number;
  namespaceCount: number;
}

interface TileProps {
  title: string;
  corner: string;
  main: number;
  beside: ReactNode;
  bar: number;
  barClass: string;
  left: ReactNode;
  right: ReactNode;
  onOpen?: () => void;
  label?: string;
  testId: string;
  // Why its figures could not be read: then it shows none.
  unread?: string | undefined;
}

function Tile({ title, corner, main, beside, bar, barClass, left, right, onOpen, label, testId, unread }: TileProps) {
  const interactive = onOpen !== undefined;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onOpen?.();
    }
  };
  return (
    <div
      data-testid={testId}
      role={interactive ? 'button' : undefined}
      tabIndex={interactive ? 0 : undefined}
      // Named by what it shows; the longer text describes it.
      aria-description={label}
      onClick={onOpen}
      onKeyDown={interactive ? onKey : undefined}
      className={cn(
        'flex flex-col gap-2 rounded-lg border border-border bg-background/40 p-3 outline-none',
        interactive && 'cursor-pointer hover:border-accent/50 focus-visible:border-accent',
      )}
    >
      <div className="flex items-center justify-between text-[11px]">
        <span className="font-medium text-muted">{title}</span>
        {/* A figure not read is no number, in the corner too. */}
        <span className="font-mono text-muted">{unread ? '—' : corner}</span>
      </div>
      {unread ? (
        <>
          <div className="flex items-baseline gap-1.5">
            <span className="text-2xl font-semibold text-muted">—</span>
            <span className="text-[11px] text-amber-700 dark:text-amber-400">Not readable</span>
          </div>
          <div className="h-1.5 rounded-full bg-surface-active" />
          <div className="truncate text-[10px] text-muted" title={unread}>
            {unread}
          </div>
        </>
      ) : (
        <>
          <div className="flex items-baseline gap-1.5">
            <AnimatedNumber value={main} className="text-2xl font-semibold tabular-nums" />
            <span className="text-[11px] text-muted">{beside}</span>
          </div>
          <div className="h-1.5 overflow-hidden rounded-full bg-surface-active">
            <div className={cn('h-full rounded-full', barClass)} style={{ width: barWidth(bar) }} />
          </div>
          <div className="flex items-center justify-between text-[10px] text-muted">
            <span>{left}</span>
            <span>{right}</span>
          </div>
        </>
      )}
    </div>
  );
}

export function TelemetryCard(p: TelemetryCardProps) {
  const o = p.overview;
  const f = tileFigures(o, p.mode, p.scoped);
  const live = p.mode === 'usage';
  const totalNodes = o.totalNodes ?? 0;
  const readyNodes = o.readyNodes ?? 0;
  const podCapacity = o.podCapacity ?? 0;
  const pods = o.totalPods ?? p.scopedPodCount;
  const running = o.runningPods ?? p.scopedPodCount;
  const memPct = (o.memoryPercent ?? 0).toFixed(1);
  const showNodes = () => document.getElementById(NODES_SECTION)?.scrollIntoView({ behavior: 'smooth' });
  // Each tile says why the figures it is made of were not read: capacity
  // and the nodes come from the node list, the pods from theirs, the
  // percentages from both.
  const note = (members: readonly string[], parts: readonly string[]) => {
    if (!members.some((m) => figureUnread(o, m))) return undefined;
    const part = unreadReason(o, parts);
    return part ? unreadText(part).title : 'Not readable';
  };
  const cpuNote = note(['totalCpuCores', 'cpuPercent'], ['nodes', 'pods']);
  const memoryNote = note(['totalMemoryGiB', 'memoryPercent'], ['nodes', 'pods']);
  const podsNote = note(['totalPods'], ['pods']);
  const nodesNote = note(['totalNodes'], ['nodes']);
  // The pods may be read while the capacity they are held against is not.
  const capacityUnread = figureUnread(o, 'podCapacity') || figureUnread(o, 'podPercent');
  const unhealthy = figureUnread(o, 'unhealthyPods') ? 0 : (o.unhealthyPods ?? 0);
  return (
    <section className="rounded-xl border border-border bg-surface p-4">
      <header className="mb-3 flex items-center gap-2">
        <h2 className="text-[13px] font-semibold">{p.scoped ? `Telemetry (${p.namespace})` : 'Cluster Telemetry'}</h2>
        <span className="hidden text-[11px] text-muted sm:inline">
          {live ? 'Live consumption metrics' : 'Capacity commitments'}
        </span>
        {o.hasMetrics ? (
          <div
            role="group"
            aria-label="Telemetry display mode"
            className="ml-auto flex rounded-md border border-border p-0.5"
          >
            {(
              [
                ['usage', 'Live Usage', 'Live CPU & Memory consumption from metrics-server'],
                ['allocation', 'Allocation', 'Scheduled pod resource requests & capacity commitments'],
              ] as const
            ).map(([id, label, title]) => (
              <button
                key={id}
                type="button"
                title={title}
                aria-pressed={p.chosenMode === id}
                onClick={() => p.onMode(id)}
                className={cn(
                  'rounded px-2 py-0.5 text-[11px]',
                  p.chosenMode === id ? 'bg-surface-active text-foreground' : 'text-muted hover:text-foreground',
                )}
              >
                {label}
              </button>
            ))}
          </div>
        ) : null}
      </header>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 xl:grid-cols-4">
        <Tile
          testId="tile-cpu"
          unread={cpuNote}
          title="CPU"
          corner={`${o.totalCpuCores ?? 0} Cores`}
          main={f.cpuPercent}
          beside={`% · ${f.cpuCores} Cores`}
          bar={f.cpuPercent}
          barClass={barTone(f.cpuPercent)}
          left={
            p.scoped
              ? `Scope: ${p.namespace}`
              : live && o.hasMetrics
                ? `Alloc: ${o.allocatedCpuCores ?? 0} Cores`
                : `Cap: ${o.totalCpuCores ?? 0} Cores`
          }
          right={p.scoped ? (podsNote ? 'Pods not readable' : `${pods} Pods`) : loadWord(f.cpuPercent, 'Healthy')}
        />
        <Tile
          testId="tile-memory"
          unread={memoryNote}
          title="Memory"
          corner={`${o.totalMemoryGiB ?? 0} GiB`}
          main={f.memoryPercent}
          beside={`% · ${f.memoryGiB} GiB`}
          bar={f.memoryPercent}
          barClass={barTone(f.memoryPercent)}
          left={
            p.scoped
              ? `Fleet: ${memPct}%`
              : live && o.hasMetrics
                ? `Alloc: ${o.allocatedMemoryGiB ?? 0} GiB`
                : `Cap: ${o.totalMemoryGiB ?? 0} GiB`
          }
          right={p.scoped ? `${memPct}% Fleet` : loadWord(f.memoryPercent, 'Optimal')}
        />
        <Tile
          testId="tile-pods"
          unread={podsNote}
          title="Pods"
          corner={capacityUnread ? '— Max' : `${podCapacity} Max`}
          main={pods}
          beside={capacityUnread ? '· capacity not readable' : `/ ${podCapacity} (${o.podPercent ?? 0}%)`}
          bar={capacityUnread ? 0 : (o.podPercent ?? 0)}
          barClass={barTone(o.podPercent ?? 0)}
          left={
            <>
              <span className="text-emerald-700 dark:text-emerald-500">{running}</span> Running
              {(o.pendingPods ?? 0) > 0 ? `, ${o.pendingPods} Pnd` : ''}
              {(o.failedPods ?? 0) > 0 ? `, ${o.failedPods} Fail` : ''}
              {unhealthy > 0 ? (
                <span className="text-rose-700 dark:text-rose-400">{`, ${unhealthy} Unhealthy`}</span>
              ) : null}
            </>
          }
          right="View"
          onOpen={openPodsView}
          label={
            capacityUnread
              ? `Pods: ${pods}, capacity not readable. Press Enter or Space to view pods.`
              : `Pod density: ${pods} of ${podCapacity} pods. Press Enter or Space to view pods.`
          }
        />
        <Tile
          testId="tile-nodes"
          unread={nodesNote}
          title="Nodes"
          corner={`${totalNodes} Total`}
          main={p.scoped ? p.hostingNodes : readyNodes}
          beside={p.scoped ? `/ ${totalNodes} Active` : `/ ${totalNodes} Ready`}
          bar={
            p.scoped
              ? (100 * p.hostingNodes) / (totalNodes || 1)
              : totalNodes === 0
                ? 100
                : (100 * readyNodes) / totalNodes
          }
          barClass={
            p.scoped ? 'bg-accent' : totalNodes > 0 && readyNodes === totalNodes ? 'bg-emerald-500' : 'bg-amber-500'
          }
          left={p.scoped ? `Scope: ${p.namespace}` : `${p.namespaceCount} Namespaces`}
          right="Inspect"
          onOpen={showNodes}
          label={`Cluster nodes: ${readyNodes} of ${totalNodes} ready. Press Enter or Space to view nodes.`}
        />
      </div>
    </section>
  );
}
