import type { HTMLAttributes } from 'react';
import { cn } from '@/lib/cn';

const roundings = {
  none: 'rounded-none',
  sm: 'rounded-sm',
  md: 'rounded-md',
  lg: 'rounded-lg',
  xl: 'rounded-xl',
  full: 'rounded-full',
} as const;

export interface SkeletonProps extends HTMLAttributes<HTMLDivElement> {
  variant?: 'shimmer' | (string & {});
  rounded?: keyof typeof roundings;
}

export function Skeleton({ variant = 'shimmer', rounded = 'md', className, ...rest }: SkeletonProps) {
  return (
    <div
      aria-hidden="true"
      className={cn(
        'border border-black/[0.03] dark:border-white/[0.04]',
        variant === 'shimmer' ? 'shimmer-wave' : 'animate-pulse bg-black/[0.04] dark:bg-white/[0.05]',
        roundings[rounded],
        className,
      )}
      {...rest}
    />
  );
}

export function PillSkeleton({ width = 64, className }: { width?: number; className?: string }) {
  return <Skeleton rounded="full" className={cn('h-5', className)} style={{ width }} />;
}

export function CircleSkeleton({ size = 32, className }: { size?: number; className?: string }) {
  return <Skeleton rounded="full" className={className} style={{ width: size, height: size }} />;
}

// Row i's name bar, so that the placeholder rows do not all look the same.
export function nameBarWidth(row: number): number {
  return 130 + ((37 * row) % 90);
}

export interface TableSkeletonProps {
  rows?: number;
  // The caller's column count; the placeholder draws one fixed set of cells.
  columns?: number;
  className?: string;
}

export function TableSkeleton({ rows = 8, className }: TableSkeletonProps) {
  return (
    <div className={cn('w-full overflow-hidden', className)}>
      <div className="flex h-9 items-center gap-6 border-b px-4">
        {[90, 60, 50, 70, 40, 60].map((w, i) => (
          <Skeleton key={i} className="h-2.5" style={{ width: w }} />
        ))}
      </div>
      {Array.from({ length: rows }, (_, i) => (
        <div
          key={i}
          data-testid="table-skeleton-row"
          className="flex h-10 items-center gap-4 border-b border-border-subtle px-4"
        >
          <Skeleton rounded="sm" className="size-3.5" />
          <Skeleton data-testid="table-skeleton-name" className="h-3" style={{ width: nameBarWidth(i) }} />
          <Skeleton className="h-2.5" style={{ width: i % 2 === 0 ? 70 : 55 }} />
          <PillSkeleton />
          <Skeleton className="h-2.5 w-8" />
          <Skeleton className="h-2.5 w-10" />
          {[0, 1].map((pair) => (
            <div key={pair} className="flex flex-col gap-1">
              <Skeleton className="h-2 w-12" />
              <Skeleton rounded="full" className="h-1 w-16" />
            </div>
          ))}
          <Skeleton className="h-2.5 w-10" />
          <div className="ml-auto flex gap-1.5">
            {[0, 1, 2].map((b) => (
              <Skeleton key={b} className="size-6" />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

export function OverviewSkeleton({ className }: { className?: string }) {
  return (
    <div className={cn('flex animate-[fade-in_300ms_ease-out] flex-col gap-4 p-4', className)}>
      <div className="glass-panel flex items-center gap-4 rounded-xl p-4">
        <Skeleton rounded="lg" className="size-12" />
        <div className="flex flex-1 flex-col gap-2">
          <div className="flex items-center gap-2">
            <Skeleton className="h-4 w-48" />
            <PillSkeleton />
            <PillSkeleton width={80} />
          </div>
          <div className="flex gap-3">
            <Skeleton className="h-2.5 w-20" />
            <Skeleton className="h-2.5 w-24" />
            <Skeleton className="h-2.5 w-16" />
          </div>
        </div>
        <Skeleton className="h-8 w-24" />
        <Skeleton className="h-8 w-24" />
      </div>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 xl:grid-cols-4">
        {[0, 1, 2, 3].map((i) => (
          <Skeleton key={i} rounded="xl" className="h-28" />
        ))}
      </div>
      <div className="glass-panel grid grid-cols-1 gap-3 rounded-xl p-4 md:grid-cols-3">
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} rounded="lg" className="h-24" />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        <div className="glass-panel grid grid-cols-2 gap-3 rounded-xl p-4 lg:col-span-2">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} rounded="lg" className="h-20" />
          ))}
        </div>
        <div className="glass-panel flex flex-col gap-3 rounded-xl p-4">
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} className="h-8" />
          ))}
        </div>
      </div>
    </div>
  );
}
