'use client';

// The actions menu of a list row: the row's name and namespace, action
// items, "Quick kubectl CLI" (folded at each opening; copying leaves the
// menu open) and trailing items. An item the identity may not take (by the
// server's rules for the row's namespace) shows disabled with the reason. It opens upward when the room below the
// button is smaller than the screen's threshold. The list table opens it
// from the keyboard through `data-row-menu`.

import { Check, ChevronRight, MoreHorizontal, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useMenuKeys } from '@/components/ui/hooks/use-menu-keys';
import { useActionAccess } from '@/features/permissions/hooks/use-action-access';
import type { ActionNeed } from '@/features/permissions/lib/action-access';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { copyToClipboard } from './copy-button';

const COMMAND_MARK_MS = 1200;

export interface RowMenuItem {
  title: string;
  detail?: string;
  icon: LucideIcon;
  destructive?: boolean;
  // The requests the action makes, checked against the server's rules.
  needs?: ActionNeed[];
  onSelect: () => void;
}

export interface RowActionsMenuProps {
  name: string;
  namespace: string;
  upwardBelow: number;
  items: readonly RowMenuItem[];
  // Built when the menu opens, for the context the list shows.
  commands: (at: KubectlTarget) => ReadonlyArray<readonly [string, string]>;
  // Items after the kubectl list.
  trailing?: readonly RowMenuItem[];
}

const itemClass = 'flex w-full items-start gap-2 rounded px-2 py-1.5 text-left text-[12px] hover:bg-surface-hover';

// The room above and below `el` inside the nearest ancestor that clips it, or the window.
function roomAround(el: HTMLElement): { above: number; below: number } {
  const box = el.getBoundingClientRect();
  let top = 0;
  let bottom = window.innerHeight;
  for (let up = el.parentElement; up; up = up.parentElement) {
    if (getComputedStyle(up).overflowY === 'visible') continue;
    const clip = up.getBoundingClientRect();
    top = Math.max(top, clip.top);
    bottom = Math.min(bottom, clip.bottom);
    break;
  }
  return { above: box.top - top, below: bottom - box.bottom };
}

export function RowActionsMenu({ name, namespace, upwardBelow, ...menu }: RowActionsMenuProps) {
  const [open, setOpen] = useState(false);
  const [upward, setUpward] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const toggle = () => {
    // Upward only where it has more room: the list's scrolling area clips the
    // menu, and what sticks out above it cannot be scrolled to.
    const room = button.current ? roomAround(button.current) : { above: 0, below: Infinity };
    setUpward(room.below < upwardBelow && room.above > room.below);
    setOpen((o) => !o);
  };

  return (
    <div ref={root} className="relative">
      <Tooltip content="Actions menu" side="left" lazy>
        <button
          ref={button}
          type="button"
          aria-label={`Actions for ${name}`}
          aria-haspopup="menu"
          aria-expanded={open}
          data-row-menu
          onClick={toggle}
          className="flex size-7 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground"
        >
          <MoreHorizontal aria-hidden className="size-4" />
        </button>
      </Tooltip>
      {open && (
        <RowMenu
          {...menu}
          name={name}
          namespace={namespace}
          upward={upward}
          onClose={() => setOpen(false)}
          trigger={() => button.current}
        />
      )}
    </div>
  );
}

// The open menu, mounted at each opening (so the kubectl list starts folded):
// a list of rows holds none of its state.
function RowMenu({
  name,
  namespace,
  items,
  commands,
  trailing = [],
  upward,
  onClose,
  trigger,
}: Omit<RowActionsMenuProps, 'upwardBelow'> & {
  upward: boolean;
  onClose: () => void;
  trigger: () => HTMLElement | null;
}) {
  const [showCli, setShowCli] = useState(false);
  const at = useKubectlTarget();
  const root = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(root, onClose, trigger);
  const [copied, setCopied] = useState<string | null>(null);
  const refusal = useActionAccess(namespace);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async (label: string, command: string) => {
    if (!(await copyToClipboard(command, `Copied: ${command}`))) return;
    setCopied(label);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(null), COMMAND_MARK_MS);
  };

  const renderItem = (item: RowMenuItem) => {
    const Icon = item.icon;
    const denied = item.needs ? refusal(item.needs) : undefined;
    return (
      <button
        key={item.title}
        role="menuitem"
        type="button"
        disabled={denied !== undefined}
        aria-disabled={denied !== undefined}
        title={denied}
        data-denied={denied}
        className={cn(
          itemClass,
          item.destructive && 'text-rose-600 dark:text-rose-400',
          denied !== undefined && 'cursor-not-allowed opacity-60 hover:bg-transparent',
        )}
        onClick={() => {
          onClose();
          // Back on the trigger first, so a dialog the item opens gives the focus back there.
          trigger()?.focus();
          item.onSelect();
        }}
      >
        <Icon aria-hidden className="mt-0.5 size-3.5 shrink-0" />
        <span className="min-w-0">
          <span className="block">{item.title}</span>
          {denied !== undefined ? (
            <span data-testid="row-action-denied" className="block text-[11px] text-muted">
              {denied}
            </span>
          ) : item.detail ? (
            <span className={cn('block text-[11px]', item.destructive ? 'opacity-80' : 'text-muted')}>
              {item.detail}
            </span>
          ) : null}
        </span>
      </button>
    );
  };

  return (
    <div
      ref={root}
      role="menu"
      aria-label={`Actions for ${name}`}
      onKeyDown={onKeyDown}
      className={cn(
        'absolute right-0 z-30 w-72 rounded-lg border border-border bg-surface-elevated p-1 shadow-lg',
        upward ? 'bottom-full mb-1' : 'top-full mt-1',
      )}
    >
      <div className="border-b border-border-subtle px-2 py-1.5">
        <div className="truncate font-mono text-[12px] font-medium">{name}</div>
        <div className="truncate text-[11px] text-muted">{namespace}</div>
      </div>
      {items.map(renderItem)}
      <button
        role="menuitem"
        type="button"
        aria-expanded={showCli}
        className={itemClass}
        onClick={() => setShowCli((s) => !s)}
      >
        <ChevronRight aria-hidden className={cn('mt-0.5 size-3.5 transition-transform', showCli && 'rotate-90')} />{' '}
        Quick kubectl CLI
      </button>
      {showCli && (
        <div role="group" aria-label="Quick kubectl CLI" className="mb-1 ml-5 border-l border-border-subtle pl-1">
          {commands(at).map(([label, command]) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              title={command}
              className={itemClass}
              onClick={() => void copy(label, command)}
            >
              <span className="flex-1">{label}</span>
              {copied === label && <Check aria-label="Copied" className="size-3 text-emerald-500" />}
            </button>
          ))}
        </div>
      )}
      {trailing.map(renderItem)}
    </div>
  );
}
