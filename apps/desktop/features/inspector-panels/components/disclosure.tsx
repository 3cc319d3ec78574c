'use client';

import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { cn } from '@/lib/cn';

// A header that opens and closes what follows it; closed at first.
export function Disclosure({
  summary,
  className,
  children,
}: {
  summary: ReactNode;
  className?: string;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className={cn('flex w-full items-center gap-1.5 text-[11px] text-muted hover:text-foreground', className)}
      >
        <Chevron className="size-3.5" aria-hidden />
        {summary}
      </button>
      {open && children}
    </>
  );
}
