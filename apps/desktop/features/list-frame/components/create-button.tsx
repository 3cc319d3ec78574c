'use client';

import { Plus } from 'lucide-react';
import { cn } from '@/lib/cn';

// The toolbar's "Create <kind>" button; with `deniedReason` disabled, saying why.
export function CreateButton({
  noun,
  testId,
  onClick,
  deniedReason,
}: {
  noun: string;
  testId: string;
  onClick: () => void;
  deniedReason?: string;
}) {
  const denied = deniedReason !== undefined;
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      disabled={denied}
      title={deniedReason}
      data-denied={deniedReason}
      className={cn(
        'flex h-7 items-center gap-1 rounded-md bg-accent px-2.5 text-[11px] font-medium text-accent-foreground hover:bg-accent-hover',
        denied && 'cursor-not-allowed opacity-50 hover:bg-accent',
      )}
    >
      <Plus className="size-3.5" /> Create {noun}
    </button>
  );
}
