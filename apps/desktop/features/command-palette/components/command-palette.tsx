'use client';

import { Command } from 'cmdk';
import {
  FileUp,
  FileText,
  Moon,
  PanelLeft,
  Server,
  Settings,
  Stethoscope,
  Sun,
  Layers,
  type LucideIcon,
} from 'lucide-react';
import { useTheme } from 'next-themes';
import { type ReactNode, useRef } from 'react';
import { toast } from 'sonner';
import { useFocusTrap } from '@/components/ui/hooks/use-focus-trap';
import { Wordmark } from '@/features/app-frame/components/wordmark';
import { navigationGroups } from '@/features/app-frame/lib/navigation';
import { switchAndAnnounce } from '@/features/selectors/lib/announce-switch';
import { useClusterStore } from '@/stores/cluster-store';
import { useLayoutStore } from '@/stores/layout-store';
import { useTabStore } from '@/stores/tab-store';
import { paletteTab, paletteViews } from '../lib/palette-entries';

const viewIcons = new Map<string, LucideIcon>(navigationGroups.flatMap((g) => g.items.map((i) => [i.id, i.icon])));

const itemClass =
  'flex cursor-pointer items-center gap-3 rounded-md px-3 py-2 text-sm text-foreground data-[selected=true]:bg-surface-hover';
const groupClass =
  'px-2 pb-1 [&_[cmdk-group-heading]]:px-3 [&_[cmdk-group-heading]]:py-2 [&_[cmdk-group-heading]]:text-[11px] [&_[cmdk-group-heading]]:font-semibold [&_[cmdk-group-heading]]:uppercase [&_[cmdk-group-heading]]:tracking-wide [&_[cmdk-group-heading]]:text-muted';

function Entry({
  value,
  keywords,
  icon: Icon,
  onSelect,
  children,
  aside,
}: {
  value: string;
  keywords?: string[];
  icon: LucideIcon;
  onSelect: () => void;
  children: ReactNode;
  aside?: ReactNode;
}) {
  return (
    <Command.Item value={value} keywords={keywords} onSelect={onSelect} className={itemClass}>
      <Icon className="size-4 shrink-0 text-muted" aria-hidden />
      <span className="min-w-0 flex-1 truncate">{children}</span>
      {aside ? <span className="shrink-0 text-xs text-muted">{aside}</span> : null}
    </Command.Item>
  );
}

// The keyboard overlay for reaching every view, context, namespace and
// window action. Rendered only while open, so each opening starts empty.
export function CommandPalette() {
  const open = useLayoutStore((s) => s.commandPaletteOpen);
  if (!open) return null;
  return <OpenPalette />;
}

function OpenPalette() {
  const setOpen = useLayoutStore((s) => s.setCommandPaletteOpen);
  const toggleSidebar = useLayoutStore((s) => s.toggleSidebar);
  const openTab = useTabStore((s) => s.openTab);
  const contexts = useClusterStore((s) => s.availableContexts);
  const namespaces = useClusterStore((s) => s.availableNamespaces);
  const { resolvedTheme, setTheme } = useTheme();
  const store = useClusterStore.getState;
  const close = () => setOpen(false);
  const run = (action: () => void) => () => {
    action();
    close();
  };
  const themeTarget = resolvedTheme === 'dark' ? 'light' : 'dark';
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, true);

  return (
    <div
      ref={dialog}
      role="dialog"
      aria-modal="true"
      aria-label="Command palette"
      data-testid="command-palette-backdrop"
      className="backdrop-dim fixed inset-0 z-[1000] flex items-start justify-center pt-[12vh]"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <Command
        label="Command palette"
        data-testid="command-palette"
        className="w-[min(640px,calc(100vw-32px))] overflow-hidden rounded-xl border border-border bg-surface-elevated shadow-2xl"
      >
        <div className="flex items-center gap-3 border-b border-border px-4">
          <Wordmark variant="mark" size="sm" />
          <Command.Input
            autoFocus
            placeholder="Type a command, jump to resource, or switch context..."
            className="h-12 min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted"
          />
          <kbd className="rounded border border-border px-1.5 py-0.5 font-mono text-[10px] text-muted">ESC</kbd>
        </div>
        <Command.List className="max-h-[60vh] overflow-y-auto py-2">
          <Command.Empty className="px-4 py-8 text-center text-sm text-muted">
            No matching resources, commands, or clusters found.
          </Command.Empty>

          <Command.Group heading="Navigation" className={groupClass}>
            {paletteViews.map((view) => (
              <Entry
                key={view.tabId}
                value={view.label}
                keywords={view.keywords ? [view.keywords] : undefined}
                icon={viewIcons.get(view.tabId) ?? Layers}
                aside={view.tabId === 'fleet' ? contexts.length : undefined}
                onSelect={run(() => openTab(paletteTab(view)))}
              >
                {view.label}
              </Entry>
            ))}
          </Command.Group>

          <Command.Group heading="Clusters & Contexts" className={groupClass}>
            <Entry
              value="+ Import Kubeconfig File..."
              icon={FileUp}
              aside="Add"
              onSelect={run(() => store().openKubeconfigModal('browse'))}
            >
              + Import Kubeconfig File...
            </Entry>
            <Entry
              value="+ Paste Kubeconfig YAML..."
              icon={FileText}
              aside="YAML"
              onSelect={run(() => store().openKubeconfigModal('paste'))}
            >
              + Paste Kubeconfig YAML...
            </Entry>
            <Entry
              value="Manage Configured Clusters..."
              icon={Settings}
              aside={`${contexts.length} clusters`}
              onSelect={run(() => store().openKubeconfigModal('manage'))}
            >
              Manage Configured Clusters...
            </Entry>
            {contexts.map((c) => (
              <Entry
                key={c.name}
                value={c.name}
                icon={Server}
                aside={`${c.latencyMs}ms`}
                onSelect={run(() => void switchAndAnnounce(c.name, `Switched to context: ${c.name}`))}
              >
                {c.name}
              </Entry>
            ))}
          </Command.Group>

          <Command.Group heading="Switch Namespace" className={groupClass}>
            {namespaces.map((ns) => (
              <Entry
                key={ns}
                value={`ns: ${ns}`}
                icon={Layers}
                onSelect={run(() => {
                  store().setCurrentNamespace(ns);
                  toast.info(`Active namespace: ${ns}`);
                })}
              >
                ns: {ns}
              </Entry>
            ))}
          </Command.Group>

          <Command.Group heading="Diagnostics & Actions" className={groupClass}>
            <Entry
              value="Run Connection Diagnostics (4-Stage Probe)"
              icon={Stethoscope}
              onSelect={run(() => {
                toast.success('Running 4-stage automated connection diagnostics...');
                void store().diagnoseContext(store().currentContext);
              })}
            >
              Run Connection Diagnostics (4-Stage Probe)
            </Entry>
            <Entry
              value="Toggle Dark / Light Theme"
              icon={themeTarget === 'light' ? Sun : Moon}
              onSelect={run(() => setTheme(themeTarget))}
            >
              Toggle Dark / Light Theme
            </Entry>
            <Entry value="Toggle Sidebar Navigation" icon={PanelLeft} onSelect={run(toggleSidebar)}>
              Toggle Sidebar Navigation
            </Entry>
            <Entry
              value="Settings & Preferences"
              icon={Settings}
              onSelect={run(() => openTab({ id: 'settings', title: 'Settings', closable: true }))}
            >
              Settings &amp; Preferences
            </Entry>
          </Command.Group>
        </Command.List>
        <div className="flex items-center gap-4 border-t border-border px-4 py-2 text-[11px] text-muted">
          <span>↑↓ navigate</span>
          <span>↵ select</span>
          <span>esc close</span>
          <span className="ml-auto">Lumavane IDE</span>
        </div>
      </Command>
    </div>
  );
}
