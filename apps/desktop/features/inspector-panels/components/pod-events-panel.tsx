import { Loader2 } from 'lucide-react';
import { ReadRefusal } from '@/components/ui/read-refusal';
import type { PodEventItem } from '@/lib/engine-api';
import type { CallError } from '@/lib/ipc/ipc-error';
import { cn } from '@/lib/cn';
import { localDateTime } from '../lib/format';

export interface PodEventsPanelProps {
  events: PodEventItem[];
  loading: boolean;
  // Why the events could not be read, when they could not.
  error?: CallError | null;
  namespace?: string;
}

export function PodEventsPanel({ events, loading, error, namespace }: PodEventsPanelProps) {
  if (loading) {
    return (
      <p className="flex items-center gap-2 p-4 text-[12px] text-muted">
        <Loader2 className="size-3.5 animate-spin" aria-hidden /> Loading pod events...
      </p>
    );
  }
  if (error) {
    return (
      <ReadRefusal
        what="the events of this pod"
        {...(namespace ? { namespace } : {})}
        {...(error.code !== undefined ? { code: String(error.code) } : {})}
        message={error.message}
      />
    );
  }
  if (events.length === 0) return <p className="p-4 text-[12px] text-muted">No recent events recorded for this pod.</p>;
  return (
    <ul data-testid="pod-events" className="space-y-2">
      {events.map((e, i) => {
        const normal = e.type === 'Normal';
        const when = typeof e.lastTimestamp === 'string' ? e.lastTimestamp : '';
        return (
          <li key={i} className="space-y-1 rounded-lg border border-border bg-surface p-3 text-[12px]">
            <div className="flex items-center gap-2">
              <span
                data-tone={normal ? 'normal' : 'warning'}
                className={cn(
                  'rounded border px-1.5 font-mono text-[10px]',
                  normal
                    ? 'border-sky-500/30 bg-sky-500/10 text-sky-700 dark:text-sky-400'
                    : 'border-amber-500/30 bg-amber-500/10 text-amber-700 dark:text-amber-400',
                )}
              >
                {e.reason}
              </span>
              <span className="ml-auto text-[11px] text-muted">{localDateTime(when) || when}</span>
            </div>
            <p className="break-words">{e.message}</p>
          </li>
        );
      })}
    </ul>
  );
}
