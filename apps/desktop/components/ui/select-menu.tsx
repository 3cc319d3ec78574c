'use client';

import { Check, ChevronDown } from 'lucide-react';
import { type KeyboardEvent, type ReactNode, useCallback, useEffect, useId, useRef, useState } from 'react';
import { cn } from '@/lib/cn';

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

// Where a key moves the active option among `count` (-1: none), or null for
// a key the list leaves alone. The list does not wrap.
export function listboxStep(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(at + 1, count - 1);
    case 'ArrowUp':
      return at < 0 ? count - 1 : Math.max(at - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
  }
  return null;
}

const TYPEAHEAD_MS = 600;

// Type-ahead: the first option from `from` on (wrapping) whose lowered label
// starts with the typed text; a text of one repeated letter steps through
// the options with that letter.
export function typeaheadMatch(options: readonly SelectOption[], typed: string, from: number): number {
  const text = typed.toLowerCase();
  const repeated = text.length > 1 && [...text].every((c) => c === text[0]);
  const needle = repeated ? text[0]! : text;
  const start = repeated || text.length === 1 ? from + 1 : from;
  for (let i = 0; i < options.length; i++) {
    const at = (start + i + options.length) % options.length;
    if (options[at]!.label.toLowerCase().startsWith(needle)) return at;
  }
  return -1;
}

// A single-choice dropdown whose options can carry icons and badges, with an
// optional search field for long lists. From the keyboard it is a list box:
// the arrow keys, Home and End move through the options, Enter (or Space
// without a search field) chooses, letters jump to an option, and Escape
// closes it and gives the focus back to the trigger.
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
  const [active, setActive] = useState(-1);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const typed = useRef({ text: '', at: 0 });
  const listId = useId();
  const optionId = (index: number) => `${listId}-option-${index}`;
  const close = useCallback((refocus = false) => {
    setOpen(false);
    setQuery('');
    setActive(-1);
    if (refocus) trigger.current?.focus();
  }, []);

  const chosenIndex = options.findIndex((option) => option.value === value);
  const chosen = options[chosenIndex];
  const listed = filterOptions(options, query);

  const openAt = (index: number) => {
    setActive(index);
    setOpen(true);
  };

  // Escape closes the list before any dialog around it sees the key.
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (event.target instanceof Node && !root.current?.contains(event.target)) close();
    };
    const onEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      close(root.current?.contains(document.activeElement) ?? false);
    };
    document.addEventListener('mousedown', onPointer);
    window.addEventListener('keydown', onEscape, true);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      window.removeEventListener('keydown', onEscape, true);
    };
  }, [open, close]);

  useEffect(() => {
    if (!open) return;
    if (searchable) search.current?.focus();
    else list.current?.focus();
  }, [open, searchable]);

  useEffect(() => {
    if (active >= 0) document.getElementById(optionId(active))?.scrollIntoView?.({ block: 'nearest' });
    // optionId follows listId, which never changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);

  const choose = (option: SelectOption) => {
    onChange(option.value);
    close(true);
  };

  const onTriggerKey = (event: KeyboardEvent) => {
    if (open || disabled) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      openAt(chosenIndex >= 0 ? chosenIndex : event.key === 'ArrowUp' ? options.length - 1 : 0);
    }
  };

  const onListKey = (event: KeyboardEvent) => {
    const step = listboxStep(event.key, active, listed.length);
    if (step !== null) {
      event.preventDefault();
      setActive(step);
      return;
    }
    const option = listed[active];
    if (event.key === 'Enter' || (event.key === ' ' && !searchable)) {
      event.preventDefault();
      if (option) choose(option);
      return;
    }
    if (event.key === 'Tab') {
      close();
      return;
    }
    if (!searchable && event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      const now = Date.now();
      const text = now - typed.current.at < TYPEAHEAD_MS ? typed.current.text + event.key : event.key;
      typed.current = { text, at: now };
      const match = typeaheadMatch(listed, text, Math.max(active, 0));
      if (match >= 0) setActive(match);
    }
  };

  const activeId = active >= 0 && active < listed.length ? optionId(active) : undefined;

  return (
    <div ref={root} className={cn('relative', className)}>
      <button
        ref={trigger}
        type="button"
        data-testid={triggerTestId}
        // The name holds what the trigger shows, so it can be spoken to.
        aria-label={ariaLabel && `${ariaLabel}: ${chosen ? chosen.label : placeholder}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        disabled={disabled}
        onClick={() => (open ? close() : openAt(chosenIndex >= 0 ? chosenIndex : 0))}
        onKeyDown={onTriggerKey}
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
              role="combobox"
              aria-expanded
              aria-controls={listId}
              aria-autocomplete="list"
              aria-activedescendant={activeId}
              value={query}
              onChange={(event) => {
                setQuery(event.target.value);
                setActive(0);
              }}
              onKeyDown={onListKey}
              placeholder="Search..."
              aria-label={`Search ${ariaLabel ?? 'options'}`}
              className="mb-1 h-7 w-full rounded border border-border bg-background px-2 text-[12px] text-foreground outline-none focus:border-accent"
            />
          ) : null}
          <ul
            ref={list}
            id={listId}
            role="listbox"
            aria-label={ariaLabel}
            tabIndex={searchable ? undefined : -1}
            aria-activedescendant={searchable ? undefined : activeId}
            onKeyDown={searchable ? undefined : onListKey}
            className="max-h-60 overflow-y-auto outline-none"
          >
            {listed.length === 0 ? (
              <li role="presentation" className="px-2 py-1.5 text-[12px] text-muted">
                {emptyLabel}
              </li>
            ) : (
              listed.map((option, index) => {
                const selected = option.value === value;
                return (
                  <li
                    key={option.value}
                    id={optionId(index)}
                    role="option"
                    aria-selected={selected}
                    data-active={index === active ? '' : undefined}
                    data-testid={optionTestId?.(option.value)}
                    onMouseDown={(event) => event.preventDefault()}
                    onMouseMove={() => index !== active && setActive(index)}
                    onClick={() => choose(option)}
                    className={cn(
                      'flex w-full cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-left text-[12px] text-foreground hover:bg-surface-hover',
                      'data-[active]:bg-surface-hover data-[active]:outline data-[active]:outline-1 data-[active]:outline-accent',
                      selected && 'font-medium',
                    )}
                  >
                    {option.icon}
                    <span className="min-w-0 flex-1 truncate">{option.label}</span>
                    {option.badge !== undefined ? (
                      <span className="rounded bg-surface-active px-1.5 text-[10px] text-muted">{option.badge}</span>
                    ) : null}
                    {selected ? <Check aria-hidden className="size-3.5 text-accent" /> : null}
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
