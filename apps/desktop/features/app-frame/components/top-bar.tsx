'use client';

import { Menu, RefreshCw, Search, Settings } from 'lucide-react';
import { toast } from 'sonner';
import { Tooltip } from '@/components/ui/tooltip';
import { ContextSwitcher } from '@/features/selectors/components/context-switcher';
import { NamespaceSelector } from '@/features/selectors/components/namespace-selector';
import { clusterStateRefreshed } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import { useClusterStore } from '@/stores/cluster-store';
import { useLayoutStore } from '@/stores/layout-store';
import { useTabStore } from '@/stores/tab-store';
import { dragRegionHandlers } from '../lib/drag-region';
import { NotificationsMenu } from './notifications-menu';
import { ThemeToggle } from './theme-toggle';
import { Wordmark } from './wordmark';
import { modifierName, shortcutText, usePlatform } from '@/lib/keys/shortcuts';

const REFRESH_TOAST_MS = 1_500;

// Reloads the connection, overview, pods and namespaces. Loads never reject,
// so success is read from what each one came back with.
export async function refreshResources() {
  toast.info('Refreshing cluster telemetry...', { duration: REFRESH_TOAST_MS });
  const store = useClusterStore.getState();
  const [diagnosis, overview, pods, namespaces] = await Promise.all([
    store.diagnoseContext(),
    store.loadClusterOverview(),
    store.loadPods(),
    store.loadNamespaces(),
  ]);
  const after = useClusterStore.getState();
  showTold(
    clusterStateRefreshed({
      diagnosis,
      overview: { overview, error: after.overviewError },
      pods,
      namespaces,
      reach: after.reach,
    }),
  );
}

const iconButton =
  'flex size-9 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground';

export function TopBar() {
  const status = useClusterStore((s) => s.connectionStatus);
  const mobileSidebarOpen = useLayoutStore((s) => s.mobileSidebarOpen);
  const setCommandPaletteOpen = useLayoutStore((s) => s.setCommandPaletteOpen);
  const platform = usePlatform();
  const paletteKeys = shortcutText('Mod+K', platform);
  const openNavigation = () => {
    useLayoutStore.getState().setSidebarCollapsed(false);
    useLayoutStore.getState().setMobileSidebarOpen(true);
  };
  return (
    <header
      data-testid="top-bar"
      data-drag-region
      {...dragRegionHandlers}
      className="relative z-40 flex h-14 shrink-0 items-center gap-2 border-b border-border bg-surface px-3"
    >
      <button
        type="button"
        aria-label="Open navigation"
        aria-expanded={mobileSidebarOpen}
        aria-controls="resource-navigation"
        onClick={openNavigation}
        className={`${iconButton} md:hidden`}
      >
        <Menu className="size-4" />
      </button>
      <Wordmark size="sm" className="hidden sm:inline-flex" />
      <div className="ml-2 flex min-w-0 items-center rounded-lg border border-border bg-background/60 px-0.5">
        <ContextSwitcher variant="unified" />
        {status !== 'offline' ? (
          <>
            <span aria-hidden className="mx-0.5 hidden h-5 w-px bg-border md:block" />
            <NamespaceSelector variant="unified" className="hidden md:block" />
          </>
        ) : null}
      </div>
      <div className="flex flex-1 justify-center">
        <button
          type="button"
          aria-label={`Search resources, pods, logs... ${paletteKeys} (Press ${modifierName(platform)} K to open)`}
          onClick={() => setCommandPaletteOpen(true)}
          className="hidden h-8 w-full max-w-md items-center gap-2 rounded-md border border-border bg-background/60 px-3 text-[12px] text-muted hover:border-accent/50 lg:flex"
        >
          <Search className="size-3.5" />
          <span className="flex-1 text-left">
            <span className="hidden sm:inline">Search resources, pods, logs...</span>
            <span className="sm:hidden">Search...</span>
          </span>{' '}
          {/* The name spells the keys out. */}
          <kbd aria-hidden className="rounded border border-border px-1 font-mono text-[10px]">
            {paletteKeys}
          </kbd>
        </button>
      </div>
      <Tooltip content={`Search resources (${paletteKeys})`} side="bottom">
        <button
          type="button"
          aria-label="Search resources"
          onClick={() => setCommandPaletteOpen(true)}
          className={`${iconButton} lg:hidden`}
        >
          <Search className="size-4" />
        </button>
      </Tooltip>
      <NotificationsMenu />
      <Tooltip content="Refresh Resources" side="bottom">
        <button
          type="button"
          aria-label="Refresh Resources"
          onClick={() => void refreshResources()}
          className={`${iconButton} hidden sm:flex`}
        >
          <RefreshCw className="size-4" />
        </button>
      </Tooltip>
      <ThemeToggle />
      <Tooltip content={`Settings & Preferences (${shortcutText('Mod+,', platform)})`} side="bottom">
        <button
          type="button"
          data-testid="open-settings"
          aria-label="Open settings and preferences"
          onClick={() => useTabStore.getState().openTab({ id: 'settings', title: 'Settings', closable: true })}
          className={iconButton}
        >
          <Settings className="size-4" />
        </button>
      </Tooltip>
    </header>
  );
}
