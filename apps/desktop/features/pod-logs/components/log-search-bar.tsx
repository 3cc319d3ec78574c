'use client';

// Search, wrapping, line numbers, the line count and the jump to the newest line.

import { ArrowDownToLine, Hash, Search, WrapText, X } from 'lucide-react';
import { ToolButton } from '@/features/yaml-viewer/components/yaml-search';

export function LogSearchBar({
  search,
  onSearch,
  matchCount,
  shownCount,
  wrap,
  onToggleWrap,
  lineNumbers,
  onToggleLineNumbers,
  onBottom,
}: {
  search: string;
  onSearch: (text: string) => void;
  matchCount: number;
  shownCount: number;
  wrap: boolean;
  onToggleWrap: () => void;
  lineNumbers: boolean;
  onToggleLineNumbers: () => void;
  onBottom: () => void;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-border px-4 py-1.5 text-[12px]">
      <div className="flex h-7 min-w-56 flex-1 items-center gap-1.5 rounded-md border border-border bg-background px-2 focus-within:border-accent">
        <Search className="h-3.5 w-3.5 shrink-0 text-muted" />
        <input
          data-testid="logs-search"
          value={search}
          onChange={(e) => onSearch(e.target.value)}
          placeholder="Search logs (e.g. error, timeout, GET)..."
          className="min-w-0 flex-1 bg-transparent outline-none placeholder:text-muted"
        />
        {search ? (
          <>
            <span data-testid="logs-match-count" className="shrink-0 text-[11px] text-muted">
              {matchCount} {matchCount === 1 ? 'match' : 'matches'}
            </span>
            <button
              type="button"
              aria-label="Clear search"
              title="Clear search"
              onClick={() => onSearch('')}
              className="text-muted hover:text-foreground"
            >
              <X className="h-3.5 w-3.5" />
            </button>
          </>
        ) : null}
      </div>
      <ToolButton tooltip="Toggle line wrapping" label="Wrap" pressed={wrap} onClick={onToggleWrap}>
        <WrapText className="h-3.5 w-3.5" /> Wrap
      </ToolButton>
      <ToolButton
        tooltip="Toggle line numbers"
        label="Line Numbers"
        pressed={lineNumbers}
        onClick={onToggleLineNumbers}
      >
        <Hash className="h-3.5 w-3.5" /> Line Numbers
      </ToolButton>
      <span data-testid="logs-line-count" className="text-muted">
        Lines: {shownCount.toLocaleString('en-US')}
        {search ? ' (filtered)' : ''}
      </span>
      <ToolButton tooltip="Scroll to latest line" label="Bottom" onClick={onBottom}>
        <ArrowDownToLine className="h-3.5 w-3.5" /> Bottom
      </ToolButton>
    </div>
  );
}
