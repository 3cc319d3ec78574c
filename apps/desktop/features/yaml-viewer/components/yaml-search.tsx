'use client';

import { Search, X } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';

export const SEARCH_FOCUS_DELAY_MS = 50;

export interface YamlSearchProps {
  open: boolean;
  text: string;
  matchCount: number;
  onOpen: () => void;
  onChange: (text: string) => void;
  onClose: () => void;
}

export function YamlSearch({ open, text, matchCount, onOpen, onChange, onClose }: YamlSearchProps) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => field.current?.focus(), SEARCH_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open]);

  if (!open) {
    return (
      <ToolButton tooltip="Find in YAML" shortcut="Ctrl+F" label="Search in YAML" onClick={onOpen}>
        <Search className="h-3.5 w-3.5" />
      </ToolButton>
    );
  }
  return (
    <div className="flex items-center gap-1 rounded-md border border-border bg-background px-2 py-0.5">
      <Search className="h-3.5 w-3.5 text-muted" />
      <input
        ref={field}
        value={text}
        placeholder="Find in YAML..."
        className="w-40 bg-transparent text-xs text-foreground outline-none placeholder:text-muted"
        onChange={(event) => onChange(event.target.value)}
        // Escape is not stopped here: the inspector takes the same press as its close request.
        onKeyDown={(event) => {
          if (event.key === 'Escape') onClose();
        }}
      />
      {text !== '' ? (
        <span data-testid="yaml-match-count" className="text-[11px] whitespace-nowrap text-muted tabular-nums">
          {matchCount} {matchCount === 1 ? 'match' : 'matches'}
        </span>
      ) : null}
      <ToolButton tooltip="Close search" shortcut="Esc" label="Close search" onClick={onClose}>
        <X className="h-3.5 w-3.5" />
      </ToolButton>
    </div>
  );
}

export interface ToolButtonProps {
  tooltip: string;
  label: string;
  shortcut?: string;
  disabled?: boolean;
  pressed?: boolean;
  onClick: () => void;
  children: ReactNode;
}

// A toolbar button of the viewer with its tooltip.
export function ToolButton({ tooltip, label, shortcut, disabled, pressed, onClick, children }: ToolButtonProps) {
  return (
    <Tooltip content={tooltip} shortcut={shortcut}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={pressed}
        className={cn(toolButton, pressed && 'text-accent!')}
        disabled={disabled}
        onClick={onClick}
      >
        {children}
      </button>
    </Tooltip>
  );
}

const toolButton =
  'inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs text-muted transition-colors hover:bg-surface-hover hover:text-foreground disabled:cursor-not-allowed disabled:opacity-50';
