'use client';

// The log lines, virtualised: only the rows in view are rendered, so a
// followed log of thousands of lines scrolls and updates like a short one.
// Row heights are computed from the line lengths (monospace text wrapped at
// any character), not measured, so a batch of lines costs no layout reads.

import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { cn } from '@/lib/cn';
import { fixedRows, measuredRows, rowWindow } from '@/lib/virtual/row-window';
import { useScrollViewport } from '@/lib/virtual/use-scroll-viewport';
import { lineTone, splitTimestamp, type ShownLine } from '../lib/log-lines';

export const LOG_ROW_PX = 22;
const OVERSCAN_ROWS = 12;
// Width of one character at the 12 px monospace size, until measured.
const DEFAULT_CHAR_WIDTH = 7.2;
// Row padding (px-3 on both sides) and the gap after the line number.
const ROW_PADDING_PX = 24;
const GUTTER_GAP_PX = 12;

const toneClass = {
  error: 'text-rose-700 dark:text-rose-400',
  warning: 'text-amber-700 dark:text-amber-400',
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
  const { ref, viewport } = useScrollViewport<HTMLDivElement>();
  const scroller = useRef<HTMLDivElement | null>(null);
  const probe = useRef<HTMLSpanElement>(null);
  const [charWidth, setCharWidth] = useState(DEFAULT_CHAR_WIDTH);
  const gutterCh = String(Math.max(lines.length, 1)).length;

  useLayoutEffect(() => {
    const width = probe.current?.getBoundingClientRect().width ?? 0;
    if (width > 0) setCharWidth(width / 10);
  }, []);

  const textWidth = viewport.width - ROW_PADDING_PX - (showLineNumbers ? gutterCh * charWidth + GUTTER_GAP_PX : 0);
  const charsPerRow = Math.max(1, Math.floor(textWidth / charWidth));
  const layout = useMemo(() => {
    if (!wrap) return fixedRows(lines.length, LOG_ROW_PX);
    const heights = new Float64Array(lines.length);
    for (let i = 0; i < lines.length; i++) {
      heights[i] = LOG_ROW_PX * Math.max(1, Math.ceil(lines[i]!.text.length / charsPerRow));
    }
    return measuredRows(heights);
  }, [lines, wrap, charsPerRow]);
  const total = layout.offsetOf(layout.count);

  // After the new rows are in the document and before the frame is painted.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && stickToBottom) el.scrollTop = el.scrollHeight;
  }, [total, stickToBottom]);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && bottomRequest > 0) el.scrollTop = el.scrollHeight;
  }, [bottomRequest]);

  // While following, the window is the bottom of the list before the scroll event says so.
  const top = stickToBottom ? Math.max(0, total - viewport.height) : viewport.scrollTop;
  const shown = rowWindow(layout, top, viewport.height, OVERSCAN_ROWS);
  return (
    <div
      ref={(el) => {
        scroller.current = el;
        ref(el);
      }}
      data-testid="log-view"
      // Its own layer, contained: a batch of lines repaints only the rows,
      // not the dialog around them (costly where the window paints without a GPU).
      className="relative min-h-0 flex-1 overflow-auto font-mono text-[12px] leading-[22px] select-text [contain:strict] [will-change:transform]"
    >
      <span ref={probe} aria-hidden className="invisible absolute whitespace-pre">
        0000000000
      </span>
      <div className={wrap ? 'w-full' : 'w-max min-w-full'}>
        <div style={{ height: shown.before }} />
        {lines.slice(shown.start, shown.end).map((line, k) => {
          const index = shown.start + k;
          // Keyed by place in the window, not by line: a batch of new lines
          // moves the whole window, and rows keyed by line would all be
          // removed and built again each time; by place they only change text.
          return (
            <LogRow
              key={k}
              text={line.text}
              number={index + 1}
              showNumber={showLineNumbers}
              gutterCh={gutterCh}
              wrap={wrap}
            />
          );
        })}
        <div style={{ height: shown.after }} />
      </div>
    </div>
  );
}
