'use client';

import { Plus } from 'lucide-react';

// The toolbar's "Create <kind>" button.
export function CreateButton({ noun, testId, onClick }: { noun: string; testId: string; onClick: () => void }) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      className="flex h-7 items-center gap-1 rounded-md bg-accent px-2.5 text-[11px] font-medium text-accent-foreground hover:bg-accent-hover"
    >
      <Plus className="size-3.5" /> Create {noun}
    </button>
  );
}
