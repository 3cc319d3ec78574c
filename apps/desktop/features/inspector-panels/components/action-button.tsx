import { Pencil, Trash2, type LucideIcon } from 'lucide-react';
import { cn } from '@/lib/cn';

export function ActionButton({
  icon: Icon,
  label,
  onClick,
  danger,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  danger?: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={cn(
        'inline-flex h-7 items-center gap-1.5 rounded-md border px-2.5 text-[12px] font-medium transition-colors',
        danger
          ? 'border-rose-500/30 text-rose-700 hover:bg-rose-500/10 dark:text-rose-400'
          : 'border-border text-foreground hover:bg-surface-hover',
      )}
    >
      <Icon className="size-3.5" aria-hidden />
      {label}
    </button>
  );
}

// The edit and delete pair of the kinds the generic resource editor handles.
export function EditDeleteActions({ onEditYaml, onDelete }: { onEditYaml: () => void; onDelete: () => void }) {
  return (
    <div className="flex gap-2">
      <ActionButton icon={Pencil} label="Edit YAML" onClick={onEditYaml} />
      <ActionButton icon={Trash2} label="Delete" onClick={onDelete} danger />
    </div>
  );
}
