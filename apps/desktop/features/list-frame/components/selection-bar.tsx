'use client';

// The count, the screen's bulk actions and "Clear selection". The slot keeps its height with nothing
// selected, so ticking a row never pushes the rows under the pointer.

import type { ReactNode } from 'react';

export interface SelectionBarProps {
  count: number;
  noun: string;
  plural: string;
  actions?: ReactNode;
  onClear: () => void;
}

export function SelectionBar({ count, noun, plural, actions, onClear }: SelectionBarProps) {
  return (
    <div
      data-testid="selection-slot"
      className={`h-10 shrink-0 border-b text-[12px] ${count === 0 ? 'border-border' : 'border-accent/30'}`}
    >
      {count === 0 ? (
        <div className="flex h-full items-center px-4 text-muted">0 {plural} selected</div>
      ) : (
        <div data-testid="selection-bar" className="flex h-full items-center gap-2 bg-accent/5 px-4">
          <span className="font-medium">
            {count} {count === 1 ? noun : plural} selected
          </span>
          <div className="ml-auto flex items-center gap-2">
            {actions}
            <button
              type="button"
              onClick={onClear}
              className="rounded-md px-2 py-1 text-muted hover:bg-surface-hover hover:text-foreground"
            >
              Clear selection
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
