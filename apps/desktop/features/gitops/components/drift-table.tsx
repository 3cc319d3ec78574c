'use client';

import { type KeyboardEvent, useState } from 'react';
import { useStore } from 'zustand';
import { rowKeyAction } from '@/features/list-frame';
import { StatusBadge } from '@/components/ui/status-badge';
import type { DriftReport } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { reportCounts, rowKey, rowLook } from '../lib/drift-rules';
import type { DriftStore } from '../lib/drift-store';

const tiles = [
  { label: 'Manifests', count: 'total', variant: 'muted' },
  { label: 'In sync', count: 'clean', variant: 'healthy' },
  { label: 'Changed', count: 'changed', variant: 'warning' },
  { label: 'Missing', count: 'missing', variant: 'critical' },
  { label: 'Errors', count: 'errors', variant: 'offline' },
] as const;

export function DriftSummary({ report }: { report: DriftReport }) {
  const at = new Date(report.scannedAt);
  const counts = reportCounts(report);
  return (
    <>
      <div data-testid="gitops-summary" className="grid grid-cols-2 gap-2 sm:grid-cols-5">
        {tiles.map((t) => (
          <div key={t.label} className="flex flex-col gap-1 rounded-lg border border-border bg-surface px-3 py-2">
            <span className="font-mono text-lg font-semibold">{counts[t.count]}</span>
            <StatusBadge variant={t.variant} size="xs" label={t.label} className="w-fit" />
          </div>
        ))}
      </div>
      <div className="text-[11px] text-muted">
        {report.path} · {report.total} manifests
        {counts.skipped > 0 ? ` · ${counts.skipped} skipped` : ''}
        {Number.isNaN(at.getTime()) ? '' : ` · ${at.toLocaleTimeString()}`}
      </div>
    </>
  );
}

// One tab stop: the arrow keys, Home and End move between rows; Enter or
// Space shows a row's diff.
export function DriftTable({ store, report }: { store: DriftStore; report: DriftReport }) {
  const selected = useStore(store, (s) => s.selectedKey);
  const rows = report.resources ?? [];
  const [focused, setFocused] = useState<string | null>(null);
  const keys = rows.map(rowKey);
  const stop =
    focused !== null && keys.includes(focused)
      ? focused
      : selected !== null && keys.includes(selected)
        ? selected
        : keys[0];
  const onKeyDown = (event: KeyboardEvent<HTMLTableSectionElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>('tr[data-row-key]');
    if (!row || row !== event.target) return;
    const action = rowKeyAction(event, true);
    const at = keys.indexOf(row.dataset.rowKey ?? '');
    let to: number;
    if (action?.kind === 'move') to = Math.min(Math.max(at + action.by, 0), keys.length - 1);
    else if (action?.kind === 'first') to = 0;
    else if (action?.kind === 'last') to = keys.length - 1;
    else if (action?.kind === 'open' || action?.kind === 'toggle') {
      event.preventDefault();
      store.getState().select(keys[at]!);
      return;
    } else return;
    event.preventDefault();
    [...(row.parentElement?.querySelectorAll<HTMLElement>('tr[data-row-key]') ?? [])][to]?.focus();
  };
  if (rows.length === 0) {
    return (
      <div data-testid="gitops-resource-table" className="rounded-xl border border-border bg-surface p-6 text-center">
        <div className="text-[13px] font-medium">No Kubernetes manifests found</div>
        <div className="text-[12px] text-muted">
          Check the repository path and confirm it contains .yaml or .yml resources.
        </div>
      </div>
    );
  }
  return (
    <div data-testid="gitops-resource-table" className="overflow-x-auto rounded-xl border border-border bg-surface">
      <table role="grid" aria-label="Scanned manifests" className="w-full min-w-[680px] text-left text-[12px]">
        <thead className="bg-surface-active text-[11px] text-muted">
          <tr>
            {['Status', 'Kind', 'Name', 'Namespace', 'Source'].map((c) => (
              <th key={c} className="px-3 py-1.5 font-medium">
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody onKeyDown={onKeyDown}>
          {rows.map((row) => {
            const key = rowKey(row);
            const look = rowLook(row);
            return (
              <tr
                key={key}
                data-testid="gitops-resource-row"
                data-status={row.status}
                data-row-key={key}
                tabIndex={key === stop ? 0 : -1}
                aria-selected={key === selected}
                onFocus={() => setFocused(key)}
                onClick={() => store.getState().select(key)}
                className={cn(
                  'focus-row cursor-pointer border-t border-border',
                  key === selected ? 'bg-accent/10 hover:bg-accent/15' : 'hover:bg-surface-hover',
                )}
              >
                <td className="px-3 py-1.5">
                  <StatusBadge variant={look.variant} label={look.label} />
                </td>
                <td className="px-3 py-1.5">{row.kind}</td>
                <td className="px-3 py-1.5 font-mono">{row.name}</td>
                <td className="px-3 py-1.5 text-muted">{row.namespace || 'Cluster'}</td>
                <td className="max-w-[220px] truncate px-3 py-1.5 font-mono text-muted" title={row.sourceFile}>
                  {row.sourceFile}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
