'use client';

import { ArrowLeft, ChevronDown, ChevronRight, PanelLeftClose, PanelLeftOpen, Settings, X } from 'lucide-react';
import { memo, useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { takeEarlyClick } from '@/lib/frame/early-clicks';
import { useClusterStore } from '@/stores/cluster-store';
import { listKinds } from '@/stores/cluster/list-kinds';
import { holdListWatches } from '@/stores/cluster/list-watches';
import { scopedNamespace } from '@/stores/cluster/scope';
import { useLayoutStore } from '@/stores/layout-store';
import { usePreferencesStore } from '@/stores/preferences-store';
import { useTabStore } from '@/stores/tab-store';
import { navigationGroups, type NavEntry, settingsSections } from '../lib/navigation';
import { badgeLists, navigationBadges, prepareView, returnTab } from '../lib/sidebar-rules';
import { shortcutText, usePlatform } from '@/lib/keys/shortcuts';

// A screen from the sidebar takes the preview tab's place, as in an editor's
// preview mode, unless a tab of its own was asked for.
function openEntry(id: string, title: string, own: boolean) {
  prepareView(id, useClusterStore.getState());
  const tab = { id, title, closable: id !== 'overview' };
  if (own) useTabStore.getState().openTab(tab);
  else useTabStore.getState().previewTab(tab);
  useLayoutStore.getState().setMobileSidebarOpen(false);
}

const MIDDLE_BUTTON = 1;

// The badges, compared number by number: a batch of pod changes that keeps
// every count draws nothing here. The lists behind the counts are watched
// as their screens watch them, from when the diagnosis says which
// namespaces the identity may read, so a count follows the cluster as its
// list does.
function useBadges() {
  const context = useClusterStore((s) => s.currentContext);
  const known = useClusterStore((s) => s.diagnosticResult !== null);
  const param = useClusterStore((s) =>
    s.currentContext ? scopedNamespace(s, s.currentContext, s.currentNamespace) : '',
  );
  useEffect(() => {
    if (!context || !known) return;
    const { setState, getState } = useClusterStore;
    const releases = badgeLists.map((list) =>
      holdListWatches(setState, getState, context, list, listKinds[list].scope === 'namespaced' ? param : ''),
    );
    return () => releases.forEach((release) => release());
  }, [context, known, param]);
  return useClusterStore(useShallow(navigationBadges));
}

const rowClass = (active: boolean) =>
  cn(
    'relative flex w-full items-center gap-2.5 rounded-md px-2 py-1.5 text-left text-[12px] outline-none transition-colors',
    'focus-visible:bg-surface-hover',
    active ? 'bg-accent/10 text-foreground' : 'text-muted hover:bg-surface-hover hover:text-foreground',
  );

// Memoised: a changed badge draws its own entry only.
const EntryButton = memo(function EntryButton({
  entry,
  badge,
  active,
  narrow,
}: {
  entry: NavEntry;
  badge: number;
  active: boolean;
  narrow: boolean;
}) {
  const Icon = entry.icon;
  const button = (
    <button
      type="button"
      data-testid={`nav-item-${entry.id}`}
      // Named by what it shows; by its title while only the icon is shown.
      aria-label={narrow ? entry.title : undefined}
      aria-current={active ? 'page' : undefined}
      // Ctrl+click (Cmd+click) and a middle click open a tab of its own.
      onClick={(event) => openEntry(entry.id, entry.title, event.ctrlKey || event.metaKey)}
      onAuxClick={(event) => {
        if (event.button === MIDDLE_BUTTON) openEntry(entry.id, entry.title, true);
      }}
      onMouseDown={(event) => {
        // No autoscroll from the middle button.
        if (event.button === MIDDLE_BUTTON) event.preventDefault();
      }}
      className={cn(rowClass(active), narrow && 'justify-center')}
    >
      {active ? <span aria-hidden className="absolute inset-y-1.5 left-0 w-0.5 rounded bg-accent" /> : null}
      <Icon aria-hidden className={cn('size-4 shrink-0', active && 'text-accent')} />
      {!narrow ? (
        <>
          <span className="min-w-0 flex-1 truncate">{entry.shortTitle ?? entry.title}</span>
          {badge > 0 ? (
            <span className="rounded bg-surface-active px-1.5 font-mono text-[10px] text-muted">{badge}</span>
          ) : null}
        </>
      ) : null}
    </button>
  );
  return narrow ? (
    <Tooltip content={entry.title} side="right">
      {button}
    </Tooltip>
  ) : (
    button
  );
});

function ResourceGroups({ narrow }: { narrow: boolean }) {
  const activeTabId = useTabStore((s) => s.activeTabId);
  const badges = useBadges();
  const [folded, setFolded] = useState<Record<string, boolean>>({});
  return (
    <>
      {navigationGroups.map((group) => {
        const hidden = !narrow && folded[group.category];
        return (
          <div key={group.category} className="mb-2">
            {narrow ? (
              <div aria-hidden className="mx-2 my-2 h-px bg-border" />
            ) : (
              <button
                type="button"
                aria-expanded={!hidden}
                onClick={() => setFolded((f) => ({ ...f, [group.category]: !f[group.category] }))}
                className="flex w-full items-center gap-1 px-2 py-1 text-[10px] font-semibold uppercase tracking-wider text-muted hover:text-foreground"
              >
                {hidden ? <ChevronRight className="size-3" /> : <ChevronDown className="size-3" />}
                {group.category}
              </button>
            )}
            {hidden
              ? null
              : group.items.map((entry) => (
                  <EntryButton
                    key={entry.id}
                    entry={entry}
                    badge={badges[entry.id] ?? 0}
                    active={entry.id === activeTabId}
                    narrow={narrow}
                  />
                ))}
          </div>
        );
      })}
    </>
  );
}

function SettingsSections({ narrow }: { narrow: boolean }) {
  const activeSection = usePreferencesStore((s) => s.activeSection);
  return (
    <div>
      {!narrow ? (
        <p className="px-2 py-1 text-[10px] font-semibold uppercase tracking-wider text-muted">Preferences</p>
      ) : null}
      {settingsSections.map((entry) => {
        const Icon = entry.icon;
        const active = activeSection === entry.section;
        const button = (
          <button
            key={entry.id}
            type="button"
            data-testid={`settings-nav-${entry.testId}`}
            aria-label={narrow ? entry.title : undefined}
            aria-current={active ? 'page' : undefined}
            onClick={() => {
              usePreferencesStore.getState().setActiveSection(entry.section);
              useLayoutStore.getState().setMobileSidebarOpen(false);
            }}
            className={cn(rowClass(active), narrow && 'justify-center')}
          >
            <Icon aria-hidden className={cn('size-4 shrink-0', active && 'text-accent')} />
            {!narrow ? (
              <span className="min-w-0">
                <span className="block">{entry.title}</span>
                <span className="block text-[10px] text-muted">{entry.description}</span>
              </span>
            ) : null}
          </button>
        );
        return narrow ? (
          <Tooltip key={entry.id} content={entry.title} side="right">
            {button}
          </Tooltip>
        ) : (
          button
        );
      })}
    </div>
  );
}

function Footer({ narrow, inSettings }: { narrow: boolean; inSettings: boolean }) {
  const tabs = useTabStore((s) => s.openTabs);
  const previousTabId = useTabStore((s) => s.previousTabId);
  const settingsKeys = shortcutText('Mod+,', usePlatform());
  if (inSettings) {
    const back = returnTab(tabs, previousTabId);
    const label = back ? `Back to ${back.title}` : 'Back to overview';
    const button = (
      <button
        type="button"
        data-testid="nav-back"
        aria-label={narrow ? label : undefined}
        onClick={() => {
          if (back) useTabStore.getState().setActiveTab(back.id);
          else useTabStore.getState().openTab({ id: 'overview', title: 'Cluster Overview', closable: false });
          useLayoutStore.getState().setMobileSidebarOpen(false);
        }}
        className={cn(rowClass(false), narrow && 'justify-center')}
      >
        <ArrowLeft aria-hidden className="size-4 shrink-0" />
        {!narrow ? (
          <span className="min-w-0">
            <span className="block">Back</span>
            <span className="block truncate text-[10px]">{back ? back.title : 'Overview'}</span>
          </span>
        ) : null}
      </button>
    );
    return narrow ? (
      <Tooltip content={label} side="right">
        {button}
      </Tooltip>
    ) : (
      button
    );
  }
  const button = (
    <button
      type="button"
      data-testid="nav-item-settings"
      // The name holds the shortcut shown beside it.
      aria-label={narrow ? 'Settings' : `Settings ${settingsKeys}`}
      onClick={() => openEntry('settings', 'Settings', true)}
      className={cn(rowClass(false), narrow && 'justify-center')}
    >
      <Settings aria-hidden className="size-4 shrink-0" />
      {!narrow ? (
        <>
          <span className="flex-1">Settings</span> <kbd className="font-mono text-[10px]">{settingsKeys}</kbd>
        </>
      ) : null}
    </button>
  );
  return narrow ? (
    <Tooltip content="Settings" shortcut={settingsKeys} side="right">
      {button}
    </Tooltip>
  ) : (
    button
  );
}

// The left column: every view in five groups, or the settings sections while
// the Settings tab is active.
export function Sidebar() {
  const collapsed = useLayoutStore((s) => s.sidebarCollapsed);
  const mobileOpen = useLayoutStore((s) => s.mobileSidebarOpen);
  const inSettings = useTabStore((s) => s.activeTabId === 'settings');

  // The overlay always shows labels, and Escape anywhere closes it.
  useEffect(() => {
    if (!mobileOpen) return;
    if (useLayoutStore.getState().sidebarCollapsed) useLayoutStore.getState().setSidebarCollapsed(false);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') useLayoutStore.getState().setMobileSidebarOpen(false);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [mobileOpen]);

  // A click on an entry before the page was live opens it now.
  useEffect(() => {
    const early = takeEarlyClick();
    if (!early) return;
    if (early.id === 'settings') return openEntry('settings', 'Settings', true);
    const entry = navigationGroups.flatMap((g) => g.items).find((e) => e.id === early.id);
    if (entry) openEntry(entry.id, entry.title, early.own);
  }, []);

  const narrow = collapsed && !mobileOpen;
  return (
    <>
      {mobileOpen ? (
        <div
          aria-hidden
          data-testid="sidebar-backdrop"
          onClick={() => useLayoutStore.getState().setMobileSidebarOpen(false)}
          className="backdrop-dim fixed inset-0 z-40 md:hidden"
        />
      ) : null}
      <aside
        id="resource-navigation"
        aria-label="Resource navigation"
        className={cn(
          'flex shrink-0 flex-col border-r border-border bg-surface',
          mobileOpen ? 'fixed inset-y-0 left-0 z-50 w-64' : 'hidden md:flex',
          !mobileOpen && (collapsed ? 'md:w-14' : 'md:w-56'),
        )}
      >
        <div className="flex h-10 shrink-0 items-center gap-1 border-b border-border px-2">
          {!narrow ? (
            <span className="flex-1 px-1 text-[11px] font-semibold uppercase tracking-wider text-muted">
              {inSettings ? 'Settings' : 'Resources'}
            </span>
          ) : null}
          <Tooltip content="Close navigation" side="right">
            <button
              type="button"
              aria-label="Close navigation"
              onClick={() => useLayoutStore.getState().setMobileSidebarOpen(false)}
              className="rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground md:hidden"
            >
              <X className="size-4" />
            </button>
          </Tooltip>
          <Tooltip content={collapsed ? 'Expand Sidebar' : 'Collapse Sidebar'} side="right">
            <button
              type="button"
              aria-label={collapsed ? 'Expand Sidebar' : 'Collapse Sidebar'}
              onClick={() => useLayoutStore.getState().toggleSidebar()}
              className={cn(
                'hidden rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground md:block',
                narrow && 'mx-auto',
              )}
            >
              {collapsed ? <PanelLeftOpen className="size-4" /> : <PanelLeftClose className="size-4" />}
            </button>
          </Tooltip>
        </div>
        <nav className="min-h-0 flex-1 overflow-y-auto p-2">
          {inSettings ? <SettingsSections narrow={narrow} /> : <ResourceGroups narrow={narrow} />}
        </nav>
        <div className="border-t border-border p-2">
          <Footer narrow={narrow} inSettings={inSettings} />
        </div>
      </aside>
    </>
  );
}
