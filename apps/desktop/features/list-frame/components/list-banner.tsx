'use client';

// One line under a list's toolbar that says something about all its rows.

import type { LucideIcon } from 'lucide-react';

const tones = {
  warning: 'border-amber-500/30 bg-amber-500/10 text-amber-800 dark:text-amber-300',
  info: 'border-sky-500/30 bg-sky-500/10 text-sky-900 dark:text-sky-200',
} as const;

export function ListBanner({
  text,
  testId,
  icon: Icon,
  tone,
}: {
  text: string;
  testId: string;
  icon: LucideIcon;
  tone: keyof typeof tones;
}) {
  return (
    <div
      role="status"
      data-testid={testId}
      className={`flex items-center gap-2 border-b px-4 py-1.5 text-[12px] ${tones[tone]}`}
    >
      <Icon className="size-3.5 shrink-0" aria-hidden />
      <span className="min-w-0 truncate" title={text}>
        {text}
      </span>
    </div>
  );
}
