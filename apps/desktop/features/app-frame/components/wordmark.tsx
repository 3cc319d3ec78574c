/* eslint-disable @next/next/no-img-element -- the static export serves the mark as a plain file */
import { cn } from '@/lib/cn';

const sizes = {
  sm: { edge: 20, text: 'text-xs' },
  md: { edge: 24, text: 'text-sm' },
  lg: { edge: 32, text: 'text-base' },
  xl: { edge: 48, text: 'text-xl' },
} as const;

export interface WordmarkProps {
  variant?: 'mark' | 'stacked' | 'full';
  size?: keyof typeof sizes;
  className?: string;
}

export function Wordmark({ variant = 'full', size = 'md', className }: WordmarkProps) {
  const { edge, text } = sizes[size];
  const iconEdge = variant === 'stacked' ? edge * 2 : edge;
  const icon = <img src="/logo-mark.png" alt="Lumavane Logo" width={iconEdge} height={iconEdge} fetchPriority="high" />;
  if (variant === 'mark') return <span className={cn('inline-flex', className)}>{icon}</span>;
  return (
    <span
      className={cn(
        'inline-flex items-center font-semibold tracking-tight',
        variant === 'stacked' ? 'flex-col gap-2' : 'gap-2',
        text,
        className,
      )}
    >
      {icon}
      <span>
        <span className="text-foreground">Luma</span>
        <span className="bg-gradient-to-r from-[#F08A42] to-[#FF9E59] bg-clip-text text-transparent">vane</span>
      </span>
    </span>
  );
}
