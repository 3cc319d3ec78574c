'use client';

// What the overview could not read, and an overview that is old: said above
// the figures, so a zero or an empty card is never taken for the cluster's.

import { Clock, ShieldAlert } from 'lucide-react';
import { readTime, unreadText } from '@/lib/errors/unread';
import type { Overview } from '../lib/overview-rules';

export function OverviewReadNotes({ overview }: { overview: Overview }) {
  const parts = overview.unread ?? [];
  if (!overview.stale && parts.length === 0) return null;
  return (
    <div className="flex flex-col gap-2">
      {overview.stale ? (
        <div
          role="status"
          data-testid="overview-stale"
          className="flex items-start gap-2 rounded-lg border border-rose-500/30 bg-rose-500/5 px-3 py-2 text-[12px]"
        >
          <Clock className="mt-0.5 size-3.5 shrink-0 text-rose-700 dark:text-rose-400" />
          <span>
            <b>Last read at {readTime(overview.cachedAt)}</b> — {overview.staleReason}
            <span className="block text-muted">
              The cluster could not be read now; every figure below is from that time.
            </span>
          </span>
        </div>
      ) : null}
      {parts.length > 0 ? (
        <div
          data-testid="overview-unread"
          className="flex items-start gap-2 rounded-lg border border-amber-500/30 bg-amber-500/5 px-3 py-2 text-[12px]"
        >
          <ShieldAlert className="mt-0.5 size-3.5 shrink-0 text-amber-700 dark:text-amber-400" />
          <ul className="min-w-0 flex-1 space-y-1">
            {parts.map((part) => {
              const text = unreadText(part);
              return (
                <li key={part.name} data-testid={`overview-unread-${part.name}`} data-explanation={text.id}>
                  <b>{text.title}</b>: {text.reason}.{' '}
                  <span className="break-words font-mono text-[11px] text-muted">{text.message}</span>
                </li>
              );
            })}
          </ul>
        </div>
      ) : null}
    </div>
  );
}
