'use client';

// The actions cell of a resource row: copy the describe command, then the
// optional diagnose, edit and delete buttons.

import { Check, Copy, Pencil, Stethoscope, Terminal, Trash2, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { COPIED_MARK_MS, copyToClipboard } from '@/features/workloads/components/copy-button';
import { cn } from '@/lib/cn';

function IconAction({
  icon: Icon,
  tooltip,
  label,
  onClick,
  danger,
}: {
  icon: LucideIcon;
  tooltip: string;
  label: string;
  onClick: () => void;
  danger?: boolean;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tooltip}
      onClick={onClick}
      className={cn(
        'flex size-6 items-center justify-center rounded text-muted hover:bg-surface-hover hover:text-foreground',
        danger && 'hover:text-rose-600 dark:hover:text-rose-400',
      )}
    >
      <Icon className={cn('size-3.5', Icon === Check && 'text-emerald-500')} />
    </button>
  );
}

export interface RowActionsProps {
  name: string;
  command: string;
  onDiagnose?: () => void;
  onEdit?: () => void;
  onDelete?: () => void;
}

// Copies a text with a success toast and marks the control for a moment.
function useCopiedMark(): [boolean, (text: string) => Promise<void>] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async (text: string) => {
    if (!(await copyToClipboard(text, `Copied: ${text}`))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  };
  return [copied, copy];
}

export function CopyNameButton({ name, label }: { name: string; label: string }) {
  const [copied, copy] = useCopiedMark();
  return <IconAction icon={copied ? Check : Copy} tooltip={label} label={label} onClick={() => void copy(name)} />;
}

export function RowActions({ name, command, onDiagnose, onEdit, onDelete }: RowActionsProps) {
  const [copied, copy] = useCopiedMark();
  return (
    // The list table moves the focus here on Shift+F10 or the menu key.
    <span data-row-actions className="flex items-center justify-end gap-0.5">
      <IconAction
        icon={copied ? Check : Terminal}
        tooltip="Copy kubectl describe command"
        label={`Copy kubectl describe for ${name}`}
        onClick={() => void copy(command)}
      />
      {onDiagnose && (
        <IconAction
          icon={Stethoscope}
          tooltip="Diagnose connectivity"
          label={`Diagnose ${name}`}
          onClick={onDiagnose}
        />
      )}
      {onEdit && <IconAction icon={Pencil} tooltip="Edit resource" label={`Edit ${name}`} onClick={onEdit} />}
      {onDelete && (
        <IconAction icon={Trash2} tooltip="Delete resource" label={`Delete ${name}`} onClick={onDelete} danger />
      )}
    </span>
  );
}
