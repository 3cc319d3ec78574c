import type { ReactNode } from 'react';
import { Tooltip } from '@/components/ui/tooltip';

export function HeaderButton({
  tooltip,
  label,
  shortcut,
  onClick,
  children,
}: {
  tooltip: string;
  label?: string;
  shortcut?: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip content={tooltip} shortcut={shortcut} side="bottom">
      <button
        type="button"
        aria-label={label ?? tooltip}
        onClick={onClick}
        className="rounded-md p-1.5 text-muted hover:bg-surface-hover hover:text-foreground"
      >
        {children}
      </button>
    </Tooltip>
  );
}
