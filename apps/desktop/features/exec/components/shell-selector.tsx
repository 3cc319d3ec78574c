'use client';

// The shell choice of the terminal: a button and a list of shells that the
// arrow keys, Enter and Escape drive; Escape closes only the list.

import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useDismiss } from '@/components/ui/hooks/use-dismiss';
import { cn } from '@/lib/cn';
import { shellOption, shellOptions } from '../lib/shell-options';

export function ShellSelector({
  value,
  onChange,
  onOpenChange,
}: {
  value: string;
  onChange: (shell: string) => void;
  onOpenChange: (open: boolean) => void;
}) {
  const [open, setOpenState] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const setOpen = (next: boolean) => {
    setOpenState(next);
    onOpenChange(next);
    if (next)
      setHighlight(
        Math.max(
          0,
          shellOptions.findIndex((o) => o.value === value),
        ),
      );
  };
  useDismiss(root, open, () => setOpen(false));
  useEffect(() => {
    if (open) list.current?.focus();
  }, [open]);

  const pick = (shell: string) => {
    setOpen(false);
    onChange(shell);
  };
  const onTriggerKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setOpen(true);
    }
  };
  const onListKey = (e: KeyboardEvent) => {
    const n = shellOptions.length;
    if (e.key === 'ArrowDown') setHighlight((h) => (h + 1) % n);
    else if (e.key === 'ArrowUp') setHighlight((h) => (h - 1 + n) % n);
    else if (e.key === 'Enter') pick(shellOptions[highlight]!.value);
    else if (e.key === 'Escape') setOpen(false);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        data-testid="shell-selector-trigger"
        aria-label={`Shell environment: ${shellOption(value).triggerLabel}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        onKeyDown={onTriggerKey}
        className="inline-flex h-7 items-center gap-1 rounded-md border border-white/15 bg-white/5 px-2 font-mono text-[12px] text-slate-200 hover:bg-white/10"
      >
        {shellOption(value).triggerLabel}
        <ChevronDown className="h-3 w-3" />
      </button>
      {open ? (
        <div
          ref={list}
          role="listbox"
          tabIndex={-1}
          aria-label="Shell Environments"
          onKeyDown={onListKey}
          className="absolute top-full left-0 z-50 mt-1 w-80 rounded-lg border border-border bg-surface-elevated p-1 text-foreground shadow-xl outline-none"
        >
          <div className="flex items-center justify-between px-2 py-1 text-[11px] text-muted">
            <span className="font-semibold tracking-wide uppercase">Shell</span>
            <span>{shellOptions.length}</span>
          </div>
          {shellOptions.map((option, i) => (
            <div
              key={option.value}
              role="option"
              aria-selected={option.value === value}
              data-testid={`shell-option-${option.value}`}
              data-highlighted={i === highlight || undefined}
              onMouseEnter={() => setHighlight(i)}
              onClick={() => pick(option.value)}
              className={cn(
                'flex cursor-pointer items-start gap-2 rounded-md px-2 py-1.5',
                i === highlight && 'bg-surface-hover',
              )}
            >
              <div className="min-w-0 flex-1">
                <div className="flex items-center gap-2">
                  <span className="font-mono text-[12px]">{option.label}</span>
                  <span className="rounded bg-accent/15 px-1.5 text-[10px] text-accent">{option.badge}</span>
                </div>
                <div className="text-[11px] text-muted">{option.description}</div>
              </div>
              {option.value === value ? <Check className="mt-0.5 h-3.5 w-3.5 text-accent" /> : null}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
