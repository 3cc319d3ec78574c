'use client';

// The name cell of a workload row: the expand toggle, the name (full name as
// tooltip) and, where the screen has one, a copy button shown on hover.

import { ChevronDown, ChevronRight } from 'lucide-react';
import { CopyButton } from './copy-button';

export function NameCell({
  name,
  open,
  onToggle,
  labels,
  copyNoun,
}: {
  name: string;
  open: boolean;
  onToggle: () => void;
  labels: { expand: string; collapse: string };
  // "pod", "deployment"...; no copy button without one.
  copyNoun?: string;
}) {
  return (
    <span className="group flex min-w-0 items-center gap-1.5">
      <button
        type="button"
        data-owns-clicks
        aria-label={open ? labels.collapse : labels.expand}
        aria-expanded={open}
        onClick={onToggle}
        className="text-muted hover:text-foreground"
      >
        {open ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
      </button>
      <span title={name} className="truncate font-mono font-medium">
        {name}
      </span>
      {copyNoun ? (
        <span data-owns-clicks className="opacity-0 group-hover:opacity-100 focus-within:opacity-100">
          <CopyButton text={name} success={`Copied ${copyNoun} name: ${name}`} label={`Copy ${copyNoun} name`} />
        </span>
      ) : null}
    </span>
  );
}
