'use client';

// Shown while the open tabs are wider than the tab bar: every open tab in a
// list, so one scrolled out of sight is a click away.

import { ChevronDown } from 'lucide-react';
import { createElement, useCallback, useRef, useState } from 'react';
import { Tooltip } from '@/components/ui/tooltip';
import { useDismiss } from '@/components/ui/hooks/use-dismiss';
import { useMenuKeys } from '@/components/ui/hooks/use-menu-keys';
import { cn } from '@/lib/cn';
import { useTabStore, type WorkspaceTab } from '@/stores/tab-store';
import { tabIcon } from '../lib/navigation';

function TabList({
  tabs,
  activeId,
  onClose,
}: {
  tabs: readonly WorkspaceTab[];
  activeId: string;
  onClose: () => void;
}) {
  const root = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(root, onClose);
  return (
    <div
      ref={root}
      role="menu"
      aria-label="Open tabs"
      data-testid="tab-overflow-list"
      onKeyDown={onKeyDown}
      className="absolute top-full right-1 z-50 mt-1 max-h-80 w-64 overflow-y-auto rounded-lg border border-border bg-surface-elevated p-1 shadow-lg"
    >
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="menuitemradio"
          aria-checked={tab.id === activeId}
          onClick={() => {
            useTabStore.getState().setActiveTab(tab.id);
            onClose();
          }}
          className={cn(
            'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12px] hover:bg-surface-hover',
            tab.id === activeId ? 'text-foreground' : 'text-muted',
          )}
        >
          {createElement(tabIcon(tab.id), { 'aria-hidden': true, className: 'size-3.5 shrink-0' })}
          <span className="min-w-0 flex-1 truncate">{tab.title}</span>
          {tab.id === activeId ? <span aria-hidden className="size-1.5 rounded-full bg-accent" /> : null}
        </button>
      ))}
    </div>
  );
}

export function TabOverflowMenu({ tabs, activeId }: { tabs: readonly WorkspaceTab[]; activeId: string }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(root, open, close);
  return (
    <div ref={root} className="relative my-auto shrink-0">
      <Tooltip content="All open tabs" side="bottom" disabled={open}>
        <button
          type="button"
          data-testid="tab-overflow"
          aria-label={`${tabs.length} open tabs`}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="ml-1 flex h-7 items-center gap-0.5 rounded px-1.5 font-mono text-[11px] text-muted hover:bg-surface-hover hover:text-foreground"
        >
          {tabs.length}
          <ChevronDown aria-hidden className="size-3.5" />
        </button>
      </Tooltip>
      {open ? <TabList tabs={tabs} activeId={activeId} onClose={close} /> : null}
    </div>
  );
}
