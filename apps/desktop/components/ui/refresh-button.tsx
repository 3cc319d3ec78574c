'use client';

import { RefreshCw } from 'lucide-react';
import { cn } from '@/lib/cn';
import { Tooltip } from './tooltip';

// A square refresh control whose label is its tooltip; the icon spins while
// the reload it started runs.
export function RefreshButton({
  label,
  busy,
  disabled = busy,
  onClick,
}: {
  label: string;
  busy: boolean;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={onClick}
        className="inline-flex size-8 items-center justify-center rounded-md border border-border text-muted hover:text-foreground disabled:opacity-50"
      >
        <RefreshCw className={cn('size-3.5', busy && 'animate-spin')} />
      </button>
    </Tooltip>
  );
}
