'use client';

import { forwardRef, useState, type HTMLAttributes, type MouseEvent } from 'react';
import { cn } from '@/lib/cn';
import { usePreferencesStore } from '@/stores/preferences-store';

export interface SpotlightCardProps extends HTMLAttributes<HTMLDivElement> {
  containerClassName?: string;
  spotlightColor?: string;
  spotlightSize?: number;
  isSelected?: boolean;
}

export const SpotlightCard = forwardRef<HTMLDivElement, SpotlightCardProps>(function SpotlightCard(
  {
    children,
    className,
    containerClassName,
    spotlightColor = 'rgba(255, 255, 255, 0.04)',
    spotlightSize = 480,
    isSelected = false,
    onMouseMove,
    onMouseLeave,
    ...rest
  },
  ref,
) {
  const [hovered, setHovered] = useState(false);
  const reducedMotion = usePreferencesStore((s) => s.reducedMotion);

  const handleMove = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    event.currentTarget.style.setProperty('--mouse-x', `${event.clientX - box.left}px`);
    event.currentTarget.style.setProperty('--mouse-y', `${event.clientY - box.top}px`);
    setHovered(true);
    onMouseMove?.(event);
  };
  const handleLeave = (event: MouseEvent<HTMLDivElement>) => {
    setHovered(false);
    onMouseLeave?.(event);
  };

  return (
    <div
      ref={ref}
      onMouseMove={handleMove}
      onMouseLeave={handleLeave}
      className={cn(
        'group relative overflow-hidden rounded-xl border bg-surface',
        reducedMotion ? 'transition-none' : 'transition-all duration-200 motion-reduce:transition-none',
        isSelected
          ? 'border-accent bg-surface-hover ring-1 ring-accent/40'
          : 'hover:border-muted/40 hover:bg-surface-hover hover:shadow-sm',
        containerClassName,
      )}
      {...rest}
    >
      <div
        aria-hidden
        className={cn(
          'pointer-events-none absolute inset-0 transition-opacity duration-300 motion-reduce:hidden',
          hovered ? 'opacity-100' : 'opacity-0',
        )}
        style={{
          background: `radial-gradient(${spotlightSize}px circle at var(--mouse-x) var(--mouse-y), ${spotlightColor}, transparent 75%)`,
        }}
      />
      <div className={cn('relative', className)}>{children}</div>
    </div>
  );
});
