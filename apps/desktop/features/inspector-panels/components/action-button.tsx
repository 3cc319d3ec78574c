import { Pencil, Trash2, type LucideIcon } from 'lucide-react';
import { cn } from '@/lib/cn';

// `denied` disables the button and tells why in its title, which is also its
// description (aria-disabled, so the title stays reachable).
export function ActionButton({
  icon: Icon,
  label,
  onClick,
  danger,
  denied,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  danger?: boolean | undefined;
  denied?: string | undefined;
}) {
  const refused = denied !== undefined;
  return (
    <button
      type="button"
      onClick={refused ? undefined : onClick}
      aria-disabled={refused || undefined}
      title={denied}
      data-denied={denied}
      className={cn(
        'inline-flex h-7 items-center gap-1.5 rounded-md border px-2.5 text-[12px] font-medium transition-colors',
        danger ? 'border-rose-500/30 text-rose-700 dark:text-rose-400' : 'border-border text-foreground',
        refused ? 'cursor-not-allowed opacity-50' : danger ? 'hover:bg-rose-500/10' : 'hover:bg-surface-hover',
      )}
    >
      <Icon className="size-3.5" aria-hidden />
      {label}
    </button>
  );
}

// The edit and delete pair of the kinds the generic resource editor handles.
export function EditDeleteActions({
  onEditYaml,
  onDelete,
  deleteDenied,
}: {
  onEditYaml: () => void;
  onDelete: () => void;
  deleteDenied?: string | undefined;
}) {
  return (
    <div className="flex gap-2">
      <ActionButton icon={Pencil} label="Edit YAML" onClick={onEditYaml} />
      <ActionButton icon={Trash2} label="Delete" onClick={onDelete} danger denied={deleteDenied} />
    </div>
  );
}
