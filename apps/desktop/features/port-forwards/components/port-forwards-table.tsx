'use client';

// Every session the engine holds, whatever its namespace, with its traffic.

import { ListTable, type ListColumn } from '@/features/list-frame';
import type { PortForwardSession } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { timeOfDay } from '@/lib/time/time-of-day';
import { useClusterStore } from '@/stores/cluster-store';
import { trafficText } from '../lib/traffic-text';

const NO_SORT = { field: '', direction: 'asc' as const };
const tag = 'inline-flex items-center rounded border px-1.5 font-mono text-[10px]';

function StatusTag({ session }: { session: PortForwardSession }) {
  const active = session.status === 'active';
  return (
    <span
      title={session.lastError}
      className={cn(
        tag,
        active
          ? 'border-emerald-500/25 bg-emerald-500/10 text-emerald-700 dark:text-emerald-400'
          : 'border-border bg-black/[0.04] text-muted dark:bg-white/[0.04]',
      )}
    >
      {session.status}
    </span>
  );
}

const columns: ListColumn<PortForwardSession>[] = [
  {
    id: 'target',
    header: 'Target',
    cell: (s) => (
      <span className="flex min-w-0 items-center gap-1.5">
        <span className={cn(tag, 'border-border text-muted')}>{s.targetKind}</span>
        <span className="truncate font-mono">{s.targetName}</span>
        {s.targetPod && s.targetPod !== s.targetName ? (
          <span className="truncate font-mono text-[11px] text-muted">pod {s.targetPod}</span>
        ) : null}
      </span>
    ),
  },
  {
    // Sessions outlive a switch of context: each says which cluster it reaches.
    id: 'context',
    header: 'Context',
    cell: (s) => (
      <span data-testid="port-forward-context" className="font-mono whitespace-nowrap">
        {s.contextName}
      </span>
    ),
  },
  {
    id: 'namespace',
    header: 'Namespace',
    cell: (s) => <span className="font-mono whitespace-nowrap">{s.namespace}</span>,
  },
  { id: 'local', header: 'Local', cell: (s) => <span className="font-mono">{`${s.address}:${s.localPort}`}</span> },
  { id: 'remote', header: 'Remote', cell: (s) => <span className="font-mono">{s.remotePort}</span> },
  {
    id: 'status',
    header: 'Status',
    cell: (s) => (
      <span className="flex min-w-0 flex-col items-start">
        <StatusTag session={s} />
        {s.lastError ? (
          <span data-testid="port-forward-last-error" className="truncate text-[10px] text-rose-600 dark:text-rose-400">
            {s.lastError}
          </span>
        ) : null}
      </span>
    ),
  },
  {
    id: 'connections',
    header: 'Connections',
    cell: (s) => <span className="font-mono">{`${s.activeConnections}/${s.totalConnections}`}</span>,
  },
  {
    id: 'traffic',
    header: 'Traffic',
    cell: (s) => (
      <span data-testid="port-forward-traffic" className="whitespace-nowrap font-mono">
        {`↑ ${trafficText(s.bytesSent)} · ↓ ${trafficText(s.bytesReceived)}`}
      </span>
    ),
  },
  {
    id: 'started',
    header: 'Started',
    cell: (s) => <span className="font-mono whitespace-nowrap">{timeOfDay(s.startedAt)}</span>,
  },
  {
    id: 'action',
    header: 'Action',
    ownsClicks: true,
    cell: (s) =>
      s.status === 'active' ? (
        <button
          type="button"
          title="Stop port forward"
          aria-label={`Stop port forward ${s.id}`}
          onClick={() => void useClusterStore.getState().stopPortForward(s.id)}
          className="h-6 rounded-md border border-rose-500/30 px-2 text-[11px] text-rose-600 hover:bg-rose-500/10 dark:text-rose-400"
        >
          Stop
        </button>
      ) : (
        <span className="text-muted">—</span>
      ),
  },
];

export function PortForwardsTable({ sessions }: { sessions: readonly PortForwardSession[] }) {
  return (
    <div data-testid="portforwards-table-scroll" className="flex min-h-0 flex-1 flex-col">
      <ListTable
        rows={sessions}
        start={0}
        end={sessions.length}
        rowKey={(s) => s.id}
        columns={columns}
        sort={NO_SORT}
        onSort={() => undefined}
        rowTestId="portforwards-row"
      />
    </div>
  );
}
