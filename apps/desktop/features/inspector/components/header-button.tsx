import { useId, type ReactNode } from 'react';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';

// `denied` disables the button and tells why, in its tooltip and its description;
// aria-disabled rather than disabled keeps the tooltip reachable by pointer and keyboard.
export function HeaderButton({
  tooltip,
  label,
  shortcut,
  denied,
  onClick,
  children,
}: {
  tooltip: string;
  label?: string;
  shortcut?: string;
  denied?: string | undefined;
  onClick: () => void;
  children: ReactNode;
}) {
  const refused = denied !== undefined;
  const reasonId = useId();
  return (
    <Tooltip content={denied ?? tooltip} {...(!refused && shortcut ? { shortcut } : {})} side="bottom">
      <button
        type="button"
        aria-label={label ?? tooltip}
        aria-disabled={refused || undefined}
        aria-describedby={refused ? reasonId : undefined}
        data-denied={denied}
        onClick={refused ? undefined : onClick}
        className={cn(
          'rounded-md p-1.5 text-muted',
          refused ? 'cursor-not-allowed opacity-50' : 'hover:bg-surface-hover hover:text-foreground',
        )}
      >
        {children}
        {refused ? (
          <span id={reasonId} hidden>
            {denied}
          </span>
        ) : null}
      </button>
    </Tooltip>
  );
}
