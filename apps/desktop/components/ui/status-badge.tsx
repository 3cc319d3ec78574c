import type { HTMLAttributes } from 'react';
import { cn } from '@/lib/cn';

export type StatusVariant = 'healthy' | 'active' | 'warning' | 'critical' | 'pending' | 'offline' | 'muted';
export type StatusSize = 'xs' | 'sm' | 'md';

const variants: Record<StatusVariant, string> = {
  healthy: 'text-emerald-800 dark:text-emerald-400 bg-emerald-500/10 border-emerald-500/20',
  active: 'text-emerald-800 dark:text-emerald-400 bg-emerald-500/10 border-emerald-500/20',
  warning: 'text-amber-700 dark:text-amber-400 bg-amber-500/10 border-amber-500/25',
  critical: 'text-rose-700 dark:text-rose-400 bg-rose-500/10 border-rose-500/25',
  pending: 'text-sky-700 dark:text-sky-400 bg-sky-500/10 border-sky-500/20',
  offline: 'text-zinc-600 dark:text-zinc-400 bg-zinc-500/10 border-zinc-500/20',
  muted: 'text-muted bg-black/[0.04] dark:bg-white/[0.04] border-border',
};

const sizes: Record<StatusSize, string> = {
  xs: 'h-4 px-1.5 text-[10px] rounded',
  sm: 'h-[18px] px-1.5 text-[10px] rounded-md',
  md: 'h-[22px] px-2 text-[11px] rounded-md',
};

export interface StatusBadgeProps extends HTMLAttributes<HTMLSpanElement> {
  variant?: StatusVariant;
  label?: string;
  size?: StatusSize;
  // Callers mark states in progress; the badge shows them like any other.
  pulse?: boolean;
}

export function StatusBadge({ variant = 'healthy', label, size = 'sm', pulse, className, ...rest }: StatusBadgeProps) {
  return (
    <span
      data-status-beacon={size}
      className={cn(
        'inline-flex select-none items-center whitespace-nowrap border font-mono font-medium',
        variants[variant],
        sizes[size],
        className,
      )}
      {...rest}
    >
      {label}
    </span>
  );
}
