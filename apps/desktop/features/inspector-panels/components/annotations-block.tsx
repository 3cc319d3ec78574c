'use client';

import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState } from 'react';

// "Annotations (<n>)", closed at first; nothing when there are none.
export function AnnotationsBlock({ annotations }: { annotations: Record<string, string> }) {
  const [open, setOpen] = useState(false);
  const entries = Object.entries(annotations);
  if (entries.length === 0) return null;
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div data-testid="annotations-block" className="rounded-lg border border-border bg-surface p-3">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-1.5 text-[11px] font-semibold uppercase tracking-wide text-muted hover:text-foreground"
      >
        <Chevron className="size-3.5" aria-hidden />
        Annotations ({entries.length})
      </button>
      {open && (
        <ul className="mt-2 space-y-1 font-mono text-[11px]">
          {entries.map(([k, v]) => (
            <li key={k} className="break-all">
              <span className="text-muted">{k}</span>: {v}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
