'use client';

// Under a list's toolbar while its rows are not current: they stay as last
// seen, and this says since when and why.

import { CloudOff } from 'lucide-react';

export function NotCurrentBanner({ text, testId = 'list-not-current' }: { text: string | null; testId?: string }) {
  if (!text) return null;
  return (
    <div
      role="status"
      data-testid={testId}
      className="flex items-center gap-2 border-b border-amber-500/30 bg-amber-500/10 px-4 py-1.5 text-[12px] text-amber-800 dark:text-amber-300"
    >
      <CloudOff className="size-3.5 shrink-0" aria-hidden />
      <span className="min-w-0 truncate" title={text}>
        {text}
      </span>
    </div>
  );
}
