'use client';

import { Plus, X } from 'lucide-react';
import { motion } from 'motion/react';
import { createElement, useCallback, useEffect, useRef, useState, type RefObject, type WheelEvent } from 'react';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { useLayoutStore } from '@/stores/layout-store';
import { useTabStore, type WorkspaceTab } from '@/stores/tab-store';
import { tabIcon } from '../lib/navigation';
import { tabMenuPosition } from '../lib/status-texts';
import { TabMenu, type TabMenuAt } from './tab-menu';
import { TabOverflowMenu } from './tab-overflow-menu';
import { modifierName, shortcutText, usePlatform } from '@/lib/keys/shortcuts';

const tabElement = (id: string) =>
  [...document.querySelectorAll<HTMLElement>('[data-tab-id]')].find((el) => el.dataset.tabId === id);

function TabButton({
  tab,
  active,
  onMenu,
  onMove,
}: {
  tab: WorkspaceTab;
  active: boolean;
  onMenu: (at: TabMenuAt) => void;
  // Arrow keys, Home and End: the focus moves; Enter or Space activates.
  onMove: (from: string, key: string) => void;
}) {
  const setActiveTab = useTabStore((s) => s.setActiveTab);
  const closeTab = useTabStore((s) => s.closeTab);
  const keepTab = useTabStore((s) => s.keepTab);
  const platform = usePlatform();
  const menuAt = (clientX: number, clientY: number) => {
    const { x, y } = tabMenuPosition(clientX, clientY, window.innerWidth, window.innerHeight);
    onMenu({ tabId: tab.id, x, y });
  };
  return (
    <div
      role="tab"
      tabIndex={active ? 0 : -1}
      aria-selected={active}
      aria-label={`${tab.title} tab`}
      data-testid={`tab-${tab.id}`}
      data-tab-id={tab.id}
      data-preview={tab.preview ? '' : undefined}
      onClick={() => setActiveTab(tab.id)}
      // As in an editor: a double click keeps a preview tab.
      onDoubleClick={() => keepTab(tab.id)}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
          event.preventDefault();
          const box = event.currentTarget.getBoundingClientRect();
          menuAt(box.left, box.bottom);
        } else if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          setActiveTab(tab.id);
        } else if (event.key === 'Delete' && tab.closable) {
          event.preventDefault();
          closeTab(tab.id);
        } else if (['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(event.key)) {
          event.preventDefault();
          onMove(tab.id, event.key);
        }
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        // The menu key raises a context-menu event too, at no pointer position.
        if (event.clientX === 0 && event.clientY === 0) return;
        menuAt(event.clientX, event.clientY);
      }}
      className={cn(
        'group relative flex h-full shrink-0 cursor-pointer items-center gap-2 px-3 text-[12px] outline-none transition-colors',
        'focus-visible:bg-surface-hover',
        active ? 'text-foreground' : 'text-muted hover:text-foreground',
      )}
    >
      {createElement(tabIcon(tab.id), { 'aria-hidden': true, className: 'size-3.5 shrink-0' })}
      <span className={cn('max-w-[130px] truncate', tab.preview && 'italic')}>{tab.title}</span>
      {tab.closable ? (
        // Not a second tab stop inside the tab: from the keyboard a tab
        // closes with Delete or from its menu.
        <Tooltip content={`Close ${tab.title}`} shortcut={shortcutText('Mod+W', platform)} side="bottom">
          <span
            role="button"
            aria-label={`Close ${tab.title} tab`}
            onClick={(event) => {
              event.stopPropagation();
              closeTab(tab.id);
            }}
            className="rounded p-0.5 text-muted opacity-60 hover:bg-surface-active hover:text-foreground group-hover:opacity-100"
          >
            <X className="size-3" />
          </span>
        </Tooltip>
      ) : null}
      {active ? (
        <motion.span
          aria-hidden
          layoutId="workspace-tab-highlight"
          className="absolute inset-x-2 bottom-0 h-0.5 rounded bg-accent"
          transition={{ type: 'spring', stiffness: 500, damping: 38 }}
        />
      ) : null}
    </div>
  );
}

// True while the tabs are wider than their strip.
function useOverflow(strip: RefObject<HTMLElement | null>, tabs: readonly WorkspaceTab[]): boolean {
  const [overflow, setOverflow] = useState(false);
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const measure = () => setOverflow(el.scrollWidth > el.clientWidth + 1);
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [strip, tabs]);
  return overflow;
}

// The open tabs above the view area, with their right-click menu. Tabs past
// the strip's width scroll (the wheel scrolls them sideways) and are listed
// in the overflow menu; the current tab is always scrolled into view.
export function TabBar() {
  const tabs = useTabStore((s) => s.openTabs);
  const activeTabId = useTabStore((s) => s.activeTabId);
  const setCommandPaletteOpen = useLayoutStore((s) => s.setCommandPaletteOpen);
  const platform = usePlatform();
  const [menu, setMenu] = useState<TabMenuAt | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const strip = useRef<HTMLDivElement>(null);
  const overflow = useOverflow(strip, tabs);
  useEffect(() => {
    const el = strip.current && tabElement(activeTabId);
    if (!el || !strip.current) return;
    // The strip alone scrolls: the window and the views stay where they are.
    const box = strip.current.getBoundingClientRect();
    const tab = el.getBoundingClientRect();
    if (tab.left < box.left) strip.current.scrollLeft -= box.left - tab.left;
    else if (tab.right > box.right) strip.current.scrollLeft += tab.right - box.right;
  }, [activeTabId, tabs, overflow]);
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    if (event.deltaX !== 0 || !strip.current) return;
    strip.current.scrollLeft += event.deltaY;
  };
  const onMove = (from: string, key: string) => {
    const at = tabs.findIndex((t) => t.id === from);
    const to =
      key === 'Home'
        ? 0
        : key === 'End'
          ? tabs.length - 1
          : (at + (key === 'ArrowRight' ? 1 : -1) + tabs.length) % tabs.length;
    const target = tabs[to] && tabElement(tabs[to].id);
    if (!target) return;
    // The moved-to tab is the tab stop until another is activated.
    for (const el of document.querySelectorAll<HTMLElement>('[data-tab-id]')) el.tabIndex = el === target ? 0 : -1;
    target.focus();
  };
  const menuReturn = () => (menu && tabElement(menu.tabId)) || tabElement(useTabStore.getState().activeTabId);
  return (
    <div className="flex h-10 shrink-0 items-stretch border-b border-border bg-surface">
      <div
        ref={strip}
        role="tablist"
        aria-label="Open tabs"
        onWheel={onWheel}
        className="no-scrollbar flex min-w-0 items-stretch overflow-x-auto"
      >
        {tabs.map((tab) => (
          <TabButton key={tab.id} tab={tab} active={tab.id === activeTabId} onMenu={setMenu} onMove={onMove} />
        ))}
      </div>
      <Tooltip content="Open New Tab" shortcut={shortcutText('Mod+K', platform)} side="bottom">
        <button
          type="button"
          aria-label={`Open new tab (${modifierName(platform)} K)`}
          onClick={() => setCommandPaletteOpen(true)}
          className="mx-1 my-auto flex size-7 shrink-0 items-center justify-center rounded text-muted hover:bg-surface-hover hover:text-foreground"
        >
          <Plus className="size-3.5" />
        </button>
      </Tooltip>
      {overflow ? <TabOverflowMenu tabs={tabs} activeId={activeTabId} /> : null}
      {menu ? <TabMenu at={menu} onClose={closeMenu} returnFocus={menuReturn} /> : null}
    </div>
  );
}
