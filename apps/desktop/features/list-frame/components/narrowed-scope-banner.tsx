'use client';

// Under a list's toolbar while "all" is selected by an identity that may
// not list all namespaces: which namespace the rows are from, and why.

import { Filter } from 'lucide-react';
import { narrowedText, type NarrowedScope } from '@/stores/cluster/scope';

export function NarrowedScopeBanner({ narrowed }: { narrowed: NarrowedScope | null }) {
  if (!narrowed) return null;
  const text = narrowedText(narrowed);
  return (
    <div
      role="status"
      data-testid="list-narrowed-scope"
      className="flex items-center gap-2 border-b border-sky-500/30 bg-sky-500/10 px-4 py-1.5 text-[12px] text-sky-900 dark:text-sky-200"
    >
      <Filter className="size-3.5 shrink-0" aria-hidden />
      <span className="min-w-0 truncate" title={text}>
        {text}
      </span>
    </div>
  );
}
