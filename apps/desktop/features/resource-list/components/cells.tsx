'use client';

// Small pieces of resource list cells: tinted chips, "+n" counts and the dash for no value.

import type { ReactNode } from 'react';
import { cn } from '@/lib/cn';

export type Tint = 'neutral' | 'sky' | 'violet' | 'amber' | 'green' | 'rose' | 'fuchsia' | 'indigo' | 'teal';

const tints: Record<Tint, string> = {
  neutral: 'border-border bg-black/[0.03] text-foreground/80 dark:bg-white/[0.04]',
  sky: 'border-sky-500/25 bg-sky-500/10 text-sky-700 dark:text-sky-300',
  violet: 'border-violet-500/25 bg-violet-500/10 text-violet-700 dark:text-violet-300',
  amber: 'border-amber-500/25 bg-amber-500/10 text-amber-700 dark:text-amber-300',
  green: 'border-emerald-500/25 bg-emerald-500/10 text-emerald-700 dark:text-emerald-300',
  rose: 'border-rose-500/25 bg-rose-500/10 text-rose-700 dark:text-rose-300',
  fuchsia: 'border-fuchsia-500/25 bg-fuchsia-500/10 text-fuchsia-700 dark:text-fuchsia-300',
  indigo: 'border-indigo-500/25 bg-indigo-500/10 text-indigo-700 dark:text-indigo-300',
  teal: 'border-teal-500/25 bg-teal-500/10 text-teal-700 dark:text-teal-300',
};

export function Chip({
  tint = 'neutral',
  className,
  children,
}: {
  tint?: Tint;
  className?: string;
  children: ReactNode;
}) {
  return (
    <span
      className={cn(
        'inline-flex h-5 max-w-56 items-center gap-1 truncate rounded border px-1.5 font-mono text-[11px]',
        tints[tint],
        className,
      )}
    >
      {children}
    </span>
  );
}

export const Dash = () => <span className="text-muted opacity-60">—</span>;

export function More({ count }: { count: number }) {
  if (count <= 0) return null;
  return <span className="font-mono text-[11px] text-muted">+{count}</span>;
}

// A cell's content with a tooltip when there is one. A native title: lists
// draw thousands of cells while scrolling, and a popover per cell costs a frame.
export function Tip({
  content,
  children,
  className,
}: {
  content: string | undefined;
  children: ReactNode;
  className?: string;
}) {
  return (
    <span title={content || undefined} className={cn('inline-flex min-w-0 items-center gap-1', className)}>
      {children}
    </span>
  );
}

export const Muted = ({ children }: { children: ReactNode }) => <span className="text-muted">{children}</span>;

export type Tone = 'good' | 'warn' | 'dim';

export const toneClass: Record<Tone, string> = {
  good: 'text-emerald-600 dark:text-emerald-400',
  warn: 'text-amber-600 dark:text-amber-400',
  dim: 'text-muted opacity-60',
};
