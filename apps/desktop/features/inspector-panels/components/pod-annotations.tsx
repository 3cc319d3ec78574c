'use client';

import { ChevronDown, ChevronRight, StickyNote } from 'lucide-react';
import { useState } from 'react';
import { CopyButton } from '@/features/workloads';
import { Section } from './section-heading';

export function PodAnnotations({ annotations }: { annotations: Record<string, string> }) {
  const [open, setOpen] = useState(false);
  const entries = Object.entries(annotations);
  if (entries.length === 0) return null;
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <Section testId="pod-annotations">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 text-[11px] font-semibold uppercase tracking-wide text-muted hover:text-foreground"
      >
        <StickyNote className="size-3.5" aria-hidden />
        Annotations
        <span className="font-mono font-normal">{entries.length}</span>
        <Chevron className="ml-auto size-3.5" aria-hidden />
      </button>
      {open && (
        <ul className="mt-2 space-y-1.5">
          {entries.map(([k, v]) => (
            <li key={k} className="flex items-start gap-2 font-mono text-[11px]">
              <div className="min-w-0 flex-1">
                <div className="break-all text-muted">{k}</div>
                <div className="line-clamp-3 break-all">{v}</div>
              </div>
              <CopyButton text={`${k}=${v}`} success={`Copied annotation: ${k}`} label="Copy Annotation" />
            </li>
          ))}
        </ul>
      )}
    </Section>
  );
}
