import { create } from 'zustand';

export interface WorkspaceTab {
  id: string;
  title: string;
  icon?: string;
  closable: boolean;
  // Opened from the sidebar and not kept yet: the next screen opened from the
  // sidebar takes its place. Keeping it (a pin, an edit in it) clears this.
  preview?: boolean;
}

export interface TabState {
  openTabs: WorkspaceTab[];
  activeTabId: string;
  previousTabId: string;
  // A tab of its own, kept.
  openTab: (tab: WorkspaceTab) => void;
  // A screen from the sidebar: in the preview tab's place, or as the preview tab.
  previewTab: (tab: WorkspaceTab) => void;
  keepTab: (id: string) => void;
  closeTab: (id: string) => void;
  closeOtherTabs: (id: string) => void;
  closeTabsToRight: (id: string) => void;
  closeAllTabs: () => void;
  setActiveTab: (id: string) => void;
}

export const overviewTab: WorkspaceTab = {
  id: 'overview',
  title: 'Cluster Overview',
  icon: 'LayoutDashboard',
  closable: false,
};

export const initialTabs: readonly WorkspaceTab[] = [
  overviewTab,
  { id: 'pods', title: 'Pods', icon: 'Box', closable: true },
];

type TabFields = Pick<TabState, 'openTabs' | 'activeTabId' | 'previousTabId'>;

// The outcome of a close that keeps `kept`: the active tab stays when it
// survives, otherwise `fallback` becomes active and the old one previous.
function keepTabs(state: TabFields, kept: WorkspaceTab[], fallback: string): Partial<TabFields> {
  if (kept.some((tab) => tab.id === state.activeTabId)) return { openTabs: kept };
  return { openTabs: kept, activeTabId: fallback, previousTabId: state.activeTabId };
}

const withKept = (tabs: readonly WorkspaceTab[], id: string) =>
  tabs.map((t) => (t.id === id ? { ...t, preview: false } : t));

export const useTabStore = create<TabState>()((set) => ({
  openTabs: initialTabs.map((tab) => ({ ...tab })),
  activeTabId: 'overview',
  previousTabId: 'overview',

  openTab: (tab) =>
    set((state) => {
      const open = state.openTabs.find((t) => t.id === tab.id);
      // Asked for again as a tab of its own: a preview tab is kept.
      const openTabs = open?.preview ? withKept(state.openTabs, tab.id) : state.openTabs;
      if (open && state.activeTabId === tab.id) return openTabs === state.openTabs ? {} : { openTabs };
      const moved = { activeTabId: tab.id, previousTabId: state.activeTabId };
      return open ? { ...moved, openTabs } : { ...moved, openTabs: [...state.openTabs, { ...tab }] };
    }),

  previewTab: (tab) =>
    set((state) => {
      if (state.openTabs.some((t) => t.id === tab.id)) {
        return state.activeTabId === tab.id ? {} : { activeTabId: tab.id, previousTabId: state.activeTabId };
      }
      const at = state.openTabs.findIndex((t) => t.preview);
      const shown = { ...tab, preview: true };
      const openTabs = at < 0 ? [...state.openTabs, shown] : state.openTabs.map((t, i) => (i === at ? shown : t));
      const replaced = at < 0 ? undefined : state.openTabs[at]!.id;
      // The replaced tab is gone: going back to it would find nothing.
      const previousTabId = state.activeTabId === replaced ? state.previousTabId : state.activeTabId;
      return { openTabs, activeTabId: tab.id, previousTabId };
    }),

  keepTab: (id) =>
    set((state) =>
      state.openTabs.some((t) => t.id === id && t.preview) ? { openTabs: withKept(state.openTabs, id) } : {},
    ),

  closeTab: (id) =>
    set((state) => {
      const index = state.openTabs.findIndex((t) => t.id === id);
      if (state.openTabs.length <= 1 || index < 0) return {};
      const openTabs = state.openTabs.filter((t) => t.id !== id);
      if (state.activeTabId !== id) return { openTabs };
      const next = openTabs[Math.max(0, index - 1)];
      return { openTabs, activeTabId: next ? next.id : state.activeTabId };
    }),

  closeOtherTabs: (id) =>
    set((state) => {
      if (!state.openTabs.some((t) => t.id === id)) return {};
      if (!state.openTabs.some((t) => t.id !== id && t.closable)) return {};
      const kept = state.openTabs.filter((t) => t.id === id || !t.closable);
      return keepTabs(state, kept, id);
    }),

  closeTabsToRight: (id) =>
    set((state) => {
      const index = state.openTabs.findIndex((t) => t.id === id);
      if (index < 0) return {};
      const right = state.openTabs.slice(index + 1);
      if (!right.some((t) => t.closable)) return {};
      const kept = [...state.openTabs.slice(0, index + 1), ...right.filter((t) => !t.closable)];
      return keepTabs(state, kept, id);
    }),

  closeAllTabs: () =>
    set((state) => {
      const kept = state.openTabs.filter((t) => !t.closable);
      const first = kept[0];
      if (!first || kept.length === state.openTabs.length) return {};
      return keepTabs(state, kept, first.id);
    }),

  setActiveTab: (id) =>
    set((state) => (id === state.activeTabId ? {} : { activeTabId: id, previousTabId: state.activeTabId })),
}));
