'use client';

import { memo, useMemo } from 'react';
import { cn } from '@/lib/cn';
import { fixedRows, rowWindow } from '@/lib/virtual/row-window';
import { useScrollViewport } from '@/lib/virtual/use-scroll-viewport';
import type { DiffLine, DiffResult } from '../lib/line-diff';

export const DIFF_ROW_HEIGHT = 20;
const OVERSCAN_ROWS = 10;

const rowStyles: Record<DiffLine['kind'], string> = {
  added: 'border-emerald-500 bg-emerald-500/10 text-emerald-800 dark:border-emerald-400 dark:text-emerald-300',
  removed: 'border-rose-500 bg-rose-500/10 text-rose-800 dark:border-rose-400 dark:text-rose-300',
  context: 'border-transparent text-code-muted',
};
const markers: Record<DiffLine['kind'], string> = { added: '+', removed: '-', context: ' ' };

const DiffRow = memo(function DiffRow({ line }: { line: DiffLine }) {
  return (
    <div
      data-testid="line-diff-row"
      data-kind={line.kind}
      className={cn('flex h-5 border-l-2 whitespace-pre', rowStyles[line.kind])}
    >
      <span className="w-10 shrink-0 pr-2 text-right text-code-muted select-none">{line.oldLine ?? ''}</span>
      <span className="w-10 shrink-0 pr-2 text-right text-code-muted select-none">{line.newLine ?? ''}</span>
      <span className="w-4 shrink-0 text-center select-none">{markers[line.kind]}</span>
      <span className="pr-4">{line.text === '' ? ' ' : line.text}</span>
    </div>
  );
});

// Shows a diff result; only the rows in view are rendered, so a diff of a
// large object costs the same per scroll step as a small one.
export function LineDiffView({ diff, className }: { diff: DiffResult; className?: string }) {
  const { ref, viewport } = useScrollViewport<HTMLDivElement>();
  const widestLine = useMemo(() => diff.lines.reduce((widest, line) => Math.max(widest, line.text.length), 0), [diff]);

  if (!diff.hasChanges) {
    return (
      <div
        data-testid="inspector-resource-editor-diff"
        className={cn(
          'flex min-h-80 items-center justify-center rounded-md border border-border bg-code font-mono text-[11px] text-code-muted',
          className,
        )}
      >
        No changes against the live manifest.
      </div>
    );
  }

  const layout = fixedRows(diff.lines.length, DIFF_ROW_HEIGHT);
  const shown = rowWindow(layout, viewport.scrollTop, viewport.height, OVERSCAN_ROWS);
  return (
    <div
      ref={ref}
      data-testid="inspector-resource-editor-diff"
      className={cn(
        'h-[min(70vh,720px)] min-h-80 overflow-auto rounded-md border border-border bg-code font-mono text-[11px] leading-5',
        className,
      )}
    >
      {/* Width of the widest line, so sideways scrolling does not jump as rows come and go. */}
      <div style={{ minWidth: `calc(${widestLine + 4}ch + 6rem)` }}>
        <div style={{ height: shown.before }} />
        {diff.lines.slice(shown.start, shown.end).map((line, k) => (
          <DiffRow key={shown.start + k} line={line} />
        ))}
        <div style={{ height: shown.after }} />
      </div>
    </div>
  );
}
