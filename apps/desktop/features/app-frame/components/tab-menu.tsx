'use client';

import { useEffect, useRef } from 'react';
import { useMenuKeys } from '@/components/ui/hooks/use-menu-keys';
import { cn } from '@/lib/cn';
import { useTabStore, type WorkspaceTab } from '@/stores/tab-store';
import { MENU_WIDTH } from '../lib/status-texts';
import { shortcutText, usePlatform, type Platform } from '@/lib/keys/shortcuts';

export interface TabMenuAt {
  tabId: string;
  x: number;
  y: number;
}

interface Item {
  label: string;
  hint?: string;
  testId: string;
  enabled: boolean;
  run: () => void;
  danger?: boolean;
  separatorAfter?: boolean;
}

function menuItems(tabs: readonly WorkspaceTab[], tab: WorkspaceTab, platform: Platform): Item[] {
  const store = useTabStore.getState();
  const index = tabs.findIndex((t) => t.id === tab.id);
  return [
    {
      label: 'Keep Tab Open',
      testId: 'tab-context-keep',
      enabled: tab.preview === true,
      run: () => store.keepTab(tab.id),
      separatorAfter: true,
    },
    {
      label: 'Close',
      hint: shortcutText('Mod+W', platform),
      testId: 'tab-context-close',
      enabled: tab.closable,
      run: () => store.closeTab(tab.id),
      separatorAfter: true,
    },
    {
      label: 'Close Other Tabs',
      testId: 'tab-context-close-others',
      enabled: tabs.some((t) => t.id !== tab.id && t.closable),
      run: () => store.closeOtherTabs(tab.id),
    },
    {
      label: 'Close Tabs to the Right',
      testId: 'tab-context-close-right',
      enabled: tabs.slice(index + 1).some((t) => t.closable),
      run: () => store.closeTabsToRight(tab.id),
      separatorAfter: true,
    },
    {
      label: 'Close All Tabs',
      testId: 'tab-context-close-all',
      enabled: tabs.some((t) => t.closable),
      run: () => store.closeAllTabs(),
      danger: true,
    },
  ];
}

// The menu of one tab, from a right click or the menu key. It closes on a
// press outside, Escape, a resize, any scroll, and when its tab goes away;
// Escape and a chosen item give the focus back to the tab.
export function TabMenu({
  at,
  onClose,
  returnFocus,
}: {
  at: TabMenuAt;
  onClose: () => void;
  returnFocus: () => HTMLElement | null | undefined;
}) {
  const tabs = useTabStore((s) => s.openTabs);
  const tab = tabs.find((t) => t.id === at.tabId);
  const root = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(root, onClose, returnFocus);
  const platform = usePlatform();

  useEffect(() => {
    if (!tab) onClose();
  }, [tab, onClose]);

  useEffect(() => {
    const onPointer = (event: MouseEvent) => {
      if (event.target instanceof Node && !root.current?.contains(event.target)) onClose();
    };
    // Escape from outside the menu, too; the menu's own handler gives the focus back.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPointer);
    document.addEventListener('keydown', onKey);
    window.addEventListener('resize', onClose);
    window.addEventListener('scroll', onClose, true);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onClose);
      window.removeEventListener('scroll', onClose, true);
    };
  }, [onClose]);

  if (!tab) return null;
  return (
    <div
      ref={root}
      role="menu"
      aria-label={`Actions for ${tab.title} tab`}
      data-testid="tab-context-menu"
      onKeyDown={onKeyDown}
      style={{ left: at.x, top: at.y, width: MENU_WIDTH }}
      className="popover-in fixed z-[1000] rounded-lg border border-border bg-surface-elevated p-1 text-[12px] shadow-2xl"
    >
      <div className="flex items-center gap-2 px-2 py-1.5">
        <span className="min-w-0 flex-1 truncate font-medium">{tab.title}</span>
        <span className="rounded bg-surface-active px-1.5 text-[10px] text-muted">Tab</span>
      </div>
      <div role="separator" className="my-1 h-px bg-border" />
      {menuItems(tabs, tab, platform).map((item) => (
        <div key={item.testId}>
          <button
            type="button"
            role="menuitem"
            data-testid={item.testId}
            disabled={!item.enabled}
            onClick={() => {
              onClose();
              item.run();
              // Once the closed tabs are gone: the menu's tab, or the active one.
              setTimeout(() => returnFocus()?.focus());
            }}
            className={cn(
              'flex w-full items-center rounded px-2 py-1.5 text-left hover:bg-surface-hover focus-visible:bg-surface-hover focus-visible:outline-none',
              item.danger && 'text-rose-700 dark:text-rose-500',
              !item.enabled && 'pointer-events-none opacity-40',
            )}
          >
            <span className="flex-1">{item.label}</span>
            {item.hint ? <kbd className="text-[10px] text-muted">{item.hint}</kbd> : null}
          </button>
          {item.separatorAfter ? <div role="separator" className="my-1 h-px bg-border" /> : null}
        </div>
      ))}
    </div>
  );
}
