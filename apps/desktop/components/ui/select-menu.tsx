'use client';

import { Check, ChevronDown } from 'lucide-react';
import { type ReactNode, useCallback, useEffect, useId, useRef, useState } from 'react';
import { cn } from '@/lib/cn';
import { useDismiss } from './hooks/use-dismiss';

export interface SelectOption {
  value: string;
  label: string;
  icon?: ReactNode;
  badge?: ReactNode;
}

export interface SelectMenuProps {
  value: string;
  onChange: (value: string) => void;
  options: readonly SelectOption[];
  placeholder?: string;
  icon?: ReactNode;
  ariaLabel?: string;
  disabled?: boolean;
  searchable?: boolean;
  emptyLabel?: string;
  // Stretch the popup to the trigger's width instead of the narrow default.
  fullWidth?: boolean;
  className?: string;
  triggerTestId?: string;
  optionTestId?: (value: string) => string;
}

// The options whose lowered label holds the trimmed, lowered query.
export function filterOptions(options: readonly SelectOption[], query: string): readonly SelectOption[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return options;
  return options.filter((option) => option.label.toLowerCase().includes(needle));
}

// A single-choice dropdown whose options can carry icons and badges, with an
// optional search field for long lists.
export function SelectMenu({
  value,
  onChange,
  options,
  placeholder = 'Select...',
  icon,
  ariaLabel,
  disabled = false,
  searchable = false,
  emptyLabel = 'No options available',
  fullWidth = false,
  className,
  triggerTestId,
  optionTestId,
}: SelectMenuProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const root = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const listId = useId();
  const close = useCallback(() => {
    setOpen(false);
    setQuery('');
  }, []);
  useDismiss(root, open, close);

  useEffect(() => {
    if (open && searchable) search.current?.focus();
  }, [open, searchable]);

  const chosen = options.find((option) => option.value === value);
  const listed = filterOptions(options, query);

  return (
    <div ref={root} className={cn('relative', className)}>
      <button
        type="button"
        data-testid={triggerTestId}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        disabled={disabled}
        onClick={() => (open ? close() : setOpen(true))}
        className={cn(
          'flex h-8 w-full items-center gap-2 rounded-md border border-border bg-surface px-2.5 text-left text-[13px] text-foreground',
          'hover:bg-surface-hover focus-visible:outline-2 focus-visible:outline-accent',
          disabled && 'cursor-not-allowed opacity-50',
        )}
      >
        {icon}
        {chosen?.icon}
        <span className={cn('min-w-0 flex-1 truncate', !chosen && 'text-muted')}>
          {chosen ? chosen.label : placeholder}
        </span>
        <ChevronDown
          aria-hidden
          className={cn('size-3.5 shrink-0 text-muted transition-transform', open && 'rotate-180')}
        />
      </button>
      {open && !disabled ? (
        <div
          className={cn(
            'absolute left-0 top-full z-50 mt-1 rounded-md border border-border bg-surface-elevated p-1 shadow-xl',
            fullWidth ? 'w-full' : 'w-56',
          )}
        >
          {searchable ? (
            <input
              ref={search}
              type="text"
              value={query}
              onChange={(event) => setQuery(event.target.value)}
              placeholder="Search..."
              aria-label={`Search ${ariaLabel ?? 'options'}`}
              className="mb-1 h-7 w-full rounded border border-border bg-background px-2 text-[12px] text-foreground outline-none focus:border-accent"
            />
          ) : null}
          <ul id={listId} role="listbox" aria-label={ariaLabel} className="max-h-60 overflow-y-auto">
            {listed.length === 0 ? (
              <li className="px-2 py-1.5 text-[12px] text-muted">{emptyLabel}</li>
            ) : (
              listed.map((option) => {
                const selected = option.value === value;
                return (
                  <li key={option.value} role="presentation">
                    <button
                      type="button"
                      role="option"
                      aria-selected={selected}
                      data-testid={optionTestId?.(option.value)}
                      onClick={() => {
                        onChange(option.value);
                        close();
                      }}
                      className={cn(
                        'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12px] text-foreground hover:bg-surface-hover focus-visible:bg-surface-hover focus-visible:outline-none',
                        selected && 'font-medium',
                      )}
                    >
                      {option.icon}
                      <span className="min-w-0 flex-1 truncate">{option.label}</span>
                      {option.badge !== undefined ? (
                        <span className="rounded bg-surface-active px-1.5 text-[10px] text-muted">{option.badge}</span>
                      ) : null}
                      {selected ? <Check aria-hidden className="size-3.5 text-accent" /> : null}
                    </button>
                  </li>
                );
              })
            )}
          </ul>
        </div>
      ) : null}
    </div>
  );
}
