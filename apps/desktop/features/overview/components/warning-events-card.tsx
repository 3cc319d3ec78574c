'use client';

import { ArrowRight, CheckCircle2, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { cn } from '@/lib/cn';
import { openPodsView, triageEvent } from '../lib/overview-actions';
import {
  emptyHeading,
  type EventWindow,
  eventsInWindow,
  eventSource,
  fullTime,
  looksLikeFailure,
  objectOf,
  relativeTime,
  type WarningEvent,
} from '../lib/warning-events';
import { WARNING_EVENTS_CARD } from '@/features/app-frame/lib/navigate';

const windows: Array<[EventWindow, string, string]> = [
  ['1h', '1h', 'Show events from past 1 hour'],
  ['24h', '24h', 'Show events from past 24 hours (Default)'],
  ['all', 'All', 'Show all recorded cluster events'],
];

export interface WarningEventsCardProps {
  events: readonly WarningEvent[];
  scoped: boolean;
  namespace: string;
  namespaceCount: number;
  now: number;
}

// The recent warning events, newest first; a click opens the pod an event names.
export function WarningEventsCard({ events, scoped, namespace, namespaceCount, now }: WarningEventsCardProps) {
  const [window, setWindow] = useState<EventWindow>('24h');
  const listed = eventsInWindow(events, window, now);
  return (
    <section
      id={WARNING_EVENTS_CARD}
      data-testid="warning-events-card"
      className="flex flex-col rounded-xl border border-border bg-surface"
    >
      <header className="flex items-center gap-2 border-b border-border px-4 py-3">
        <TriangleAlert className="size-4 text-amber-700 dark:text-amber-500" />
        <h2 className="flex-1 text-[13px] font-semibold">Warning Events &amp; Incidents</h2>
        <div className="flex rounded-md border border-border p-0.5">
          {windows.map(([id, label, title]) => (
            <button
              key={id}
              type="button"
              title={title}
              aria-pressed={window === id}
              onClick={() => setWindow(id)}
              className={cn(
                'rounded px-2 py-0.5 text-[11px]',
                window === id ? 'bg-surface-active text-foreground' : 'text-muted hover:text-foreground',
              )}
            >
              {label}
            </button>
          ))}
        </div>
        <span
          className={cn(
            'rounded-full px-2 py-0.5 text-[11px] font-medium',
            listed.length > 0
              ? 'bg-amber-500/15 text-amber-700 dark:text-amber-500'
              : 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-500',
          )}
        >
          {listed.length} Active
        </span>
      </header>
      <div className="h-[242px] overflow-y-auto p-2">
        {listed.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-1 text-center">
            <CheckCircle2 className="size-6 text-emerald-700 dark:text-emerald-500" />
            <p className="text-[13px] font-medium">{emptyHeading(window, scoped, namespace)}</p>
            <p className="text-[12px] text-muted">
              {scoped
                ? `All workloads in namespace '${namespace}' report healthy condition.`
                : 'All cluster workloads report healthy condition in this time window.'}
            </p>
            {window !== 'all' && events.length > 0 ? (
              <button
                type="button"
                onClick={() => setWindow('all')}
                className="text-[12px] text-accent hover:underline"
              >
                View {events.length} older historical events
              </button>
            ) : null}
          </div>
        ) : (
          listed.map((event, i) => (
            <EventRow key={`${event.reason}-${event.lastTimestamp}-${i}`} event={event} now={now} />
          ))
        )}
      </div>
      <footer className="flex items-center gap-2 border-t border-border px-4 py-2 text-[11px] text-muted">
        <span className="flex-1">
          {scoped ? `Filtered to namespace: ${namespace}` : `Aggregated across ${namespaceCount} namespaces`}
          {window !== 'all' ? ` • Past ${window}` : ''}
        </span>
        <button
          type="button"
          aria-label={scoped ? `View ${namespace} pods explorer` : 'View pods explorer'}
          onClick={openPodsView}
          className="flex items-center gap-1 text-accent hover:underline"
        >
          View {scoped ? `${namespace} Pods` : 'Pods Explorer'} <ArrowRight className="size-3" />
        </button>
      </footer>
    </section>
  );
}

function EventRow({ event, now }: { event: WarningEvent; now: number }) {
  const object = objectOf(event);
  const failure = looksLikeFailure(event);
  const source = eventSource(event);
  return (
    <button
      type="button"
      data-testid="warning-event-row"
      onClick={() => void triageEvent(event)}
      className="group flex w-full flex-col gap-0.5 rounded-md px-2 py-2 text-left hover:bg-surface-hover focus-visible:bg-surface-hover focus-visible:outline-none"
    >
      <span className="flex w-full items-center gap-2">
        <span
          className={cn(
            'text-[12px] font-semibold',
            failure ? 'text-rose-700 dark:text-rose-500' : 'text-amber-700 dark:text-amber-500',
          )}
        >
          {event.reason}
        </span>
        {object ? (
          <span
            title={object}
            data-testid="warning-event-object"
            className="truncate rounded bg-surface-active px-1.5 font-mono text-[10px] text-muted"
          >
            {object}
          </span>
        ) : null}
        <span className="ml-auto flex shrink-0 items-center gap-1 text-[10px] text-muted">
          <span className="hidden items-center gap-0.5 text-accent group-hover:flex">
            Inspect <ArrowRight className="size-3" />
          </span>
          <span title={`Exact time: ${fullTime(event.lastTimestamp)}`}>{relativeTime(event.lastTimestamp, now)}</span>
        </span>
      </span>
      <span title={event.message} className="w-full truncate text-[12px] text-foreground/80">
        {event.message}
      </span>
      <span className="flex gap-3 text-[10px] text-muted">
        {source ? <span data-testid="warning-event-source">Source: {source}</span> : null}
        {(event.count ?? 0) > 1 ? <span>Occurred {event.count} times</span> : null}
      </span>
    </button>
  );
}
