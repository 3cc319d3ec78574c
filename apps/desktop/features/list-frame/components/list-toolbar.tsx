'use client';

// Search box, status pills, the item count and the refresh button of a list screen.

import { RefreshCw, Search, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '@/lib/cn';
import { serverWords } from '@/lib/errors/failure-text';

export type PillMarker = 'warning' | 'pending' | 'paused' | 'scaled-down' | 'suspended' | 'active';

export interface PillItem {
  id: string;
  label: string;
  count: number;
  marker?: PillMarker;
  icon?: LucideIcon;
  // Icons drawn green (a completed or active state); others take the text colour.
  iconGreen?: boolean;
  // A warning icon beside a count above 0.
  warnIcon?: boolean;
}

const markerTint: Record<PillMarker, string> = {
  warning: 'text-rose-600 dark:text-rose-400',
  pending: 'text-amber-600 dark:text-amber-400',
  paused: 'text-amber-600 dark:text-amber-400',
  'scaled-down': 'text-zinc-500',
  suspended: 'text-amber-600 dark:text-amber-400',
  active: 'text-sky-600 dark:text-sky-400',
};

export interface ListToolbarProps {
  search: string;
  onSearch: (text: string) => void;
  placeholder: string;
  pills: readonly PillItem[];
  activePill: string;
  onPill: (id: string) => void;
  itemCount: number;
  onRefresh: () => void;
  refreshing: boolean;
  // Accessible names of the search box and the refresh button.
  searchLabel?: string;
  refreshLabel?: string;
  // Buttons before the refresh button (such as a create button).
  actions?: ReactNode;
  // Filter chips shown after the search box.
  chips?: ReactNode;
  tourPrefix?: string;
  // Set while the list has never been read: the reason, shown instead of every count.
  unreadable?: string | null;
}

export function ListToolbar(props: ListToolbarProps) {
  const unreadable = props.unreadable ?? null;
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-border px-4 py-2.5">
      <label
        className="flex h-8 min-w-56 flex-1 items-center gap-2 rounded-md border border-border bg-surface px-2.5 focus-within:border-accent"
        data-tour={props.tourPrefix && `${props.tourPrefix}-search`}
      >
        <Search aria-hidden className="size-3.5 text-muted" />
        <input
          type="search"
          data-testid="list-search"
          aria-label={props.searchLabel}
          value={props.search}
          placeholder={props.placeholder}
          onChange={(e) => props.onSearch(e.target.value)}
          className="min-w-0 flex-1 bg-transparent text-[12px] outline-none placeholder:text-muted"
        />
        {props.search !== '' && (
          <button
            type="button"
            aria-label="Clear search"
            onClick={() => props.onSearch('')}
            className="text-muted hover:text-foreground"
          >
            <X className="size-3.5" />
          </button>
        )}
      </label>
      {props.chips}
      <div
        role="group"
        aria-label="Status filter"
        className="flex items-center gap-1"
        data-tour={props.tourPrefix && `${props.tourPrefix}-filters`}
      >
        {props.pills.map((pill) => {
          const active = pill.id === props.activePill;
          return (
            <button
              key={pill.id}
              type="button"
              data-testid={`pill-${pill.id}`}
              aria-pressed={active}
              onClick={() => props.onPill(pill.id)}
              className={cn(
                'flex h-7 items-center gap-1.5 rounded-md border px-2.5 text-[11px] font-medium transition-colors',
                active
                  ? 'border-accent/40 bg-accent/10 text-foreground'
                  : 'border-border text-muted hover:bg-surface-hover',
              )}
            >
              {pill.icon ? (
                <pill.icon
                  aria-hidden
                  className={cn('size-3', pill.iconGreen && 'text-emerald-600 dark:text-emerald-400')}
                />
              ) : null}
              {!unreadable && pill.warnIcon && pill.count > 0 && (
                <TriangleAlert aria-hidden className="size-3 text-rose-600 dark:text-rose-400" />
              )}
              {pill.label}
              {unreadable ? null : (
                <span className={cn('font-mono', pill.marker && pill.count > 0 && markerTint[pill.marker])}>
                  {pill.count}
                </span>
              )}
            </button>
          );
        })}
      </div>
      {unreadable ? (
        <span
          data-testid="list-unreadable"
          title={unreadable}
          className="ml-auto max-w-72 truncate text-[11px] text-amber-700 dark:text-amber-400"
        >
          not readable: {serverWords('not readable', unreadable)}
        </span>
      ) : (
        <span data-testid="list-item-count" className="ml-auto font-mono text-[11px] text-muted">
          {props.itemCount} items
        </span>
      )}
      {props.actions}
      <button
        type="button"
        title={props.refreshLabel}
        aria-label={props.refreshLabel ?? 'Refresh list'}
        disabled={props.refreshing}
        onClick={props.onRefresh}
        className="flex size-7 items-center justify-center rounded-md border border-border text-muted hover:bg-surface-hover disabled:opacity-50"
      >
        <RefreshCw className={cn('size-3.5', props.refreshing && 'animate-spin')} />
      </button>
    </div>
  );
}
