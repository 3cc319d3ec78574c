'use client';

// Shown while rows are selected: the count, the screen's bulk actions and "Clear selection".

import type { ReactNode } from 'react';

export interface SelectionBarProps {
  count: number;
  noun: string;
  plural: string;
  actions?: ReactNode;
  onClear: () => void;
}

export function SelectionBar({ count, noun, plural, actions, onClear }: SelectionBarProps) {
  if (count === 0) return null;
  return (
    <div
      data-testid="selection-bar"
      className="flex items-center gap-2 border-b border-accent/30 bg-accent/5 px-4 py-2 text-[12px]"
    >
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
  );
}
