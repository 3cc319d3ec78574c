'use client';

import { CommandPalette } from '@/features/command-palette/components/command-palette';
import { usePaletteShortcut } from '@/features/command-palette/hooks/use-palette-shortcut';
import { GuidedTourOverlay } from '@/features/page-guides/components/guided-tour-overlay';
import { LearningContextStrip } from '@/features/page-guides/components/learning-context-strip';
import { Sidebar } from '@/features/app-frame/components/sidebar';
import { useForbiddenHandoff } from '@/features/permissions/lib/use-forbidden-handoff';
import { StatusBar } from '@/features/app-frame/components/status-bar';
import { TabBar } from '@/features/app-frame/components/tab-bar';
import { TopBar } from '@/features/app-frame/components/top-bar';
import { useClusterStart } from '../hooks/use-cluster-start';
import { useE2eHooks } from '../hooks/use-e2e-hooks';
import { useDisplayPreferences } from '../hooks/use-display-preferences';
import { useKeptStores } from '../hooks/use-kept-stores';
import { useNamespaceWatch } from '../hooks/use-namespace-watch';
import { useSettingsShortcut } from '../hooks/use-settings-shortcut';
import { ClusterDialogs } from './cluster-dialogs';
import { InspectorMount } from './inspector-mount';
import { SplashScreen } from './splash-screen';
import { WorkspaceContent } from './workspace-content';

// The one page component: the workspace layout, every overlay once, the kept
// values, the display preferences, the settings shortcut and the start of the
// cluster store.
// The palette, the inspector and the further dialogs take their places here
// as they are built.
export function AppRoot() {
  useKeptStores();
  useDisplayPreferences();
  useSettingsShortcut();
  usePaletteShortcut();
  useClusterStart();
  useNamespaceWatch();
  useE2eHooks();
  useForbiddenHandoff();

  return (
    <div className="flex h-screen w-screen flex-col bg-background text-foreground">
      <TopBar />
      <div className="flex min-h-0 flex-1">
        <Sidebar />
        <main data-testid="workspace-main" className="flex min-w-0 flex-1 flex-col">
          <TabBar />
          <LearningContextStrip />
          <div className="min-h-0 flex-1 overflow-y-auto">
            <WorkspaceContent />
          </div>
        </main>
      </div>
      <StatusBar />
      <ClusterDialogs />
      <InspectorMount />
      <CommandPalette />
      <GuidedTourOverlay />
      <SplashScreen />
    </div>
  );
}
