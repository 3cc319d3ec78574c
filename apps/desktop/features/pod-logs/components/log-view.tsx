'use client';

// The log lines, virtualised: only the rows in view are rendered, so a
// followed log of thousands of lines scrolls and updates like a short one.

import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useEffect, useRef } from 'react';
import { cn } from '@/lib/cn';
import { lineTone, splitTimestamp, type ShownLine } from '../lib/log-lines';

export const LOG_ROW_ESTIMATE_PX = 22;

const toneClass = {
  error: 'text-rose-600 dark:text-rose-400',
  warning: 'text-amber-600 dark:text-amber-400',
  plain: 'text-foreground',
} as const;

const LogRow = memo(function LogRow({
  text,
  number,
  showNumber,
  gutterCh,
  wrap,
}: {
  text: string;
  number: number;
  showNumber: boolean;
  gutterCh: number;
  wrap: boolean;
}) {
  const stamped = splitTimestamp(text);
  return (
    <div data-testid="log-line" className={cn('flex gap-3 px-3 hover:bg-surface-hover', toneClass[lineTone(text)])}>
      {showNumber ? (
        <span aria-hidden className="shrink-0 text-right text-muted/70 select-none" style={{ width: `${gutterCh}ch` }}>
          {number}
        </span>
      ) : null}
      <span className={cn('min-w-0 flex-1', wrap ? 'break-all whitespace-pre-wrap' : 'whitespace-pre')}>
        {stamped ? (
          <>
            <span data-testid="log-timestamp" className="text-sky-700 dark:text-sky-400/80">
              {stamped.stamp}
            </span>{' '}
            {stamped.rest}
          </>
        ) : (
          text
        )}
      </span>
    </div>
  );
});

export interface LogViewProps {
  lines: readonly ShownLine[];
  wrap: boolean;
  showLineNumbers: boolean;
  // While on, every change of the lines keeps the newest one in view.
  stickToBottom: boolean;
  // Raised to scroll to the newest line once.
  bottomRequest: number;
}

export function LogView({ lines, wrap, showLineNumbers, stickToBottom, bottomRequest }: LogViewProps) {
  const scroller = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => LOG_ROW_ESTIMATE_PX,
    overscan: 12,
  });
  const gutterCh = String(Math.max(lines.length, 1)).length;

  // Wrapped rows differ in height once the width changes; measure again.
  useEffect(() => {
    virtualizer.measure();
  }, [wrap, showLineNumbers, virtualizer]);

  useEffect(() => {
    if (!stickToBottom || lines.length === 0) return;
    const frame = requestAnimationFrame(() => virtualizer.scrollToIndex(lines.length - 1, { align: 'end' }));
    return () => cancelAnimationFrame(frame);
  }, [lines, stickToBottom, virtualizer]);

  useEffect(() => {
    if (bottomRequest === 0 || lines.length === 0) return;
    virtualizer.scrollToIndex(lines.length - 1, { align: 'end' });
    // Only the request moves the view, not the lines that follow it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bottomRequest]);

  const items = virtualizer.getVirtualItems();
  return (
    <div
      ref={scroller}
      data-testid="log-view"
      className="min-h-0 flex-1 overflow-auto py-1 font-mono text-[12px] leading-[22px] select-text"
    >
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        <div
          className={cn('absolute top-0 left-0', wrap ? 'w-full' : 'min-w-full')}
          style={{ transform: `translateY(${items[0]?.start ?? 0}px)` }}
        >
          {items.map((item) => {
            const line = lines[item.index]!;
            return (
              <div key={item.key} data-index={item.index} ref={virtualizer.measureElement}>
                <LogRow
                  text={line.text}
                  number={item.index + 1}
                  showNumber={showLineNumbers}
                  gutterCh={gutterCh}
                  wrap={wrap}
                />
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
