'use client';

// Range, scope and totals on the left; page size and page controls on the right.

import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight } from 'lucide-react';
import type { ReactNode } from 'react';
import { timeOfDay } from '@/lib/time/time-of-day';
import type { ListRead } from '@/stores/cluster-store';
import { PAGE_SIZE_CHOICES, rangeText, type PageWindow } from '../lib/paging';

export interface ListFooterProps {
  count: number;
  window: PageWindow;
  pageSize: number;
  // Parts after the range, each joined by a middle dot.
  scope: readonly ReactNode[];
  onPageSize: (size: number) => void;
  onPage: (page: number) => void;
  // "<p>/<pages>" with previous and next only.
  compact?: boolean;
  // Set while the latest read of the list failed: the rows are as last read.
  read?: ListRead;
  // Set while the rows are not current (the cluster or the list's watch is lost).
  notCurrent?: string | null;
}

// A list none of whose reads succeeded has no rows and no counts to show:
// why it could not be read stands in their place.
export const neverRead = (read: ListRead | undefined): boolean => read !== undefined && read.at === null;
export const unreadableReason = (read: ListRead | undefined): string | null =>
  read && neverRead(read) ? read.error || 'the list could not be read' : null;

// When the rows shown were read, and why they could not be read since.
export function readNotice(read: ListRead): string {
  const when = read.at === null ? 'Not readable' : `Last read at ${timeOfDay(new Date(read.at).toISOString())}`;
  return `${when} — ${read.error ?? ''}`;
}

function PageButton({
  label,
  disabled,
  onClick,
  children,
}: {
  label: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className="flex size-6 items-center justify-center rounded border border-border text-muted hover:bg-surface-hover disabled:opacity-40"
    >
      {children}
    </button>
  );
}

export function ListFooter({
  count,
  window,
  pageSize,
  scope,
  onPageSize,
  onPage,
  compact,
  read,
  notCurrent,
}: ListFooterProps) {
  const { page, pages } = window;
  const notice = read ? readNotice(read) : null;
  const parts = [
    ...(neverRead(read) ? [] : [`Showing ${rangeText(count, window, pageSize)} of ${count} items`]),
    ...scope,
    ...(notice
      ? [
          <span
            key="read"
            role="status"
            data-testid="list-read-notice"
            title={notice}
            className="text-amber-700 dark:text-amber-400"
          >
            {notice}
          </span>,
        ]
      : []),
    ...(notCurrent
      ? [
          <span
            key="current"
            role="status"
            data-testid="list-footer-not-current"
            title={notCurrent}
            className="text-amber-700 dark:text-amber-400"
          >
            {notCurrent}
          </span>,
        ]
      : []),
  ];
  // The notices come last and give way with an ellipsis (each has its full
  // text as its title); the parts before them stay whole.
  const firstNotice = parts.length - (notice ? 1 : 0) - (notCurrent ? 1 : 0);
  return (
    <div
      data-testid="list-footer"
      className="flex items-center gap-3 border-t border-border px-4 py-2 text-[11px] text-muted"
    >
      <div data-testid="list-footer-scope" className="flex min-w-0 flex-1 items-center gap-1.5 truncate">
        {parts.map((part, i) => (
          <span key={i} className="contents">
            {i > 0 && <span aria-hidden>·</span>}
            <span className={i >= firstNotice ? 'min-w-0 truncate' : 'shrink-0'}>{part}</span>
          </span>
        ))}
      </div>
      <div role="group" aria-label="Rows per page" className="flex shrink-0 items-center gap-1">
        <span>Rows:</span>
        {PAGE_SIZE_CHOICES.map((size) => (
          <button
            key={size}
            type="button"
            aria-pressed={pageSize === size}
            onClick={() => onPageSize(size)}
            className="rounded px-1.5 py-0.5 font-mono aria-pressed:bg-accent/10 aria-pressed:text-foreground hover:bg-surface-hover"
          >
            {size === 0 ? 'All' : size}
          </button>
        ))}
      </div>
      {pageSize !== 0 && pages > 1 && compact && (
        <div className="flex items-center gap-1">
          <PageButton label="Previous page" disabled={page === 1} onClick={() => onPage(page - 1)}>
            <ChevronLeft className="size-3.5" />
          </PageButton>
          <span className="font-mono">
            {page}/{pages}
          </span>
          <PageButton label="Next page" disabled={page === pages} onClick={() => onPage(page + 1)}>
            <ChevronRight className="size-3.5" />
          </PageButton>
        </div>
      )}
      {pageSize !== 0 && pages > 1 && !compact && (
        <div className="flex items-center gap-1">
          <span className="mr-1 font-mono">
            Page {page} of {pages}
          </span>
          <PageButton label="First page" disabled={page === 1} onClick={() => onPage(1)}>
            <ChevronsLeft className="size-3.5" />
          </PageButton>
          <PageButton label="Previous page" disabled={page === 1} onClick={() => onPage(page - 1)}>
            <ChevronLeft className="size-3.5" />
          </PageButton>
          <PageButton label="Next page" disabled={page === pages} onClick={() => onPage(page + 1)}>
            <ChevronRight className="size-3.5" />
          </PageButton>
          <PageButton label="Last page" disabled={page === pages} onClick={() => onPage(pages)}>
            <ChevronsRight className="size-3.5" />
          </PageButton>
        </div>
      )}
    </div>
  );
}
