import type { ComponentPropsWithRef } from 'react';
import { cn } from '@/lib/cn';

// A check box drawn by the style sheet: the webviews' native boxes differ,
// and some draw none that shows on a light surface.
export function Checkbox({ className, ...props }: Omit<ComponentPropsWithRef<'input'>, 'type'>) {
  return (
    <input
      type="checkbox"
      className={cn(
        'size-3.5 shrink-0 cursor-pointer appearance-none rounded-sm border border-muted bg-surface transition-colors',
        'checked:border-accent checked:bg-accent checked:shadow-[inset_0_0_0_2px_var(--surface)] disabled:cursor-not-allowed disabled:opacity-40',
        className,
      )}
      {...props}
    />
  );
}
