import { beforeEach, describe, expect, it } from 'vitest';
import { useTabStore, type WorkspaceTab } from './tab-store';

const overview: WorkspaceTab = { id: 'overview', title: 'Cluster Overview', icon: 'LayoutDashboard', closable: false };
const pods: WorkspaceTab = { id: 'pods', title: 'Pods', icon: 'Box', closable: true };
const services: WorkspaceTab = { id: 'services', title: 'Services', closable: true };
const settings: WorkspaceTab = { id: 'settings', title: 'Settings', closable: true };

function given(openTabs: WorkspaceTab[], activeTabId: string, previousTabId = 'overview') {
  useTabStore.setState({ openTabs: openTabs.map((t) => ({ ...t })), activeTabId, previousTabId });
}

function state() {
  const { openTabs, activeTabId, previousTabId } = useTabStore.getState();
  return { ids: openTabs.map((t) => t.id), activeTabId, previousTabId };
}

describe('TabStore', () => {
  beforeEach(() => given([overview, pods], 'overview'));

  it('starts with the overview and pods tabs, overview active', () => {
    expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'overview', previousTabId: 'overview' });
  });

  describe('openTab', () => {
    it('only activates a tab that is already open, keeping its first title', () => {
      useTabStore.getState().openTab({ id: 'pods', title: 'Renamed', closable: false });
      expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'pods', previousTabId: 'overview' });
      expect(useTabStore.getState().openTabs[1]).toEqual(pods);
    });

    it('changes nothing when the tab is already active', () => {
      given([overview, pods], 'pods', 'pods-before');
      useTabStore.getState().openTab(pods);
      expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'pods', previousTabId: 'pods-before' });
    });

    it('appends a new tab and activates it', () => {
      given([overview, pods], 'pods');
      useTabStore.getState().openTab(settings);
      expect(state()).toEqual({
        ids: ['overview', 'pods', 'settings'],
        activeTabId: 'settings',
        previousTabId: 'pods',
      });
    });
  });

  describe('closeTab', () => {
    const cases: Array<[string, WorkspaceTab[], string, string, string[], string]> = [
      [
        'the active last tab activates the one before it',
        [overview, pods, services],
        'services',
        'services',
        ['overview', 'pods'],
        'pods',
      ],
      [
        'the active first tab activates the new first',
        [overview, pods, services],
        'overview',
        'overview',
        ['pods', 'services'],
        'pods',
      ],
      [
        'an inactive tab leaves the active one',
        [overview, pods, services],
        'services',
        'pods',
        ['overview', 'services'],
        'services',
      ],
      ['the last remaining tab stays', [overview], 'overview', 'overview', ['overview'], 'overview'],
      ['an unknown id changes nothing', [overview, pods], 'pods', 'nope', ['overview', 'pods'], 'pods'],
    ];
    it.each(cases)('%s', (_name, tabs, active, closed, ids, nextActive) => {
      given(tabs, active, 'prev');
      useTabStore.getState().closeTab(closed);
      expect(state()).toEqual({ ids, activeTabId: nextActive, previousTabId: 'prev' });
    });
  });

  describe('closing groups of tabs', () => {
    it('closeOtherTabs keeps the tab and the unclosable ones; the kept tab becomes active', () => {
      given([overview, pods, services, settings], 'settings');
      useTabStore.getState().closeOtherTabs('pods');
      expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'pods', previousTabId: 'settings' });
    });

    it('closeOtherTabs keeps a surviving active tab and does nothing with nothing to close', () => {
      given([overview, pods, services], 'overview', 'prev');
      useTabStore.getState().closeOtherTabs('pods');
      expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'overview', previousTabId: 'prev' });
      useTabStore.getState().closeOtherTabs('pods');
      expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'overview', previousTabId: 'prev' });
      useTabStore.getState().closeOtherTabs('missing');
      expect(state().ids).toEqual(['overview', 'pods']);
    });

    it('closeTabsToRight keeps the tabs up to it and unclosable ones to its right', () => {
      const pinned: WorkspaceTab = { id: 'pinned', title: 'Pinned', closable: false };
      given([overview, pods, services, pinned, settings], 'settings');
      useTabStore.getState().closeTabsToRight('pods');
      expect(state()).toEqual({ ids: ['overview', 'pods', 'pinned'], activeTabId: 'pods', previousTabId: 'settings' });
      useTabStore.getState().closeTabsToRight('pods');
      expect(state()).toEqual({ ids: ['overview', 'pods', 'pinned'], activeTabId: 'pods', previousTabId: 'settings' });
    });

    it('closeAllTabs keeps the overview and activates it', () => {
      given([overview, pods, services], 'services');
      useTabStore.getState().closeAllTabs();
      expect(state()).toEqual({ ids: ['overview'], activeTabId: 'overview', previousTabId: 'services' });
    });

    it('closeAllTabs does nothing with only the overview, or with only closable tabs', () => {
      given([overview], 'overview', 'prev');
      useTabStore.getState().closeAllTabs();
      expect(state()).toEqual({ ids: ['overview'], activeTabId: 'overview', previousTabId: 'prev' });
      given([pods, services], 'pods', 'prev');
      useTabStore.getState().closeAllTabs();
      expect(state()).toEqual({ ids: ['pods', 'services'], activeTabId: 'pods', previousTabId: 'prev' });
    });
  });

  it('setActiveTab records the previous tab only on a change', () => {
    given([overview, pods], 'overview', 'prev');
    useTabStore.getState().setActiveTab('overview');
    expect(state().previousTabId).toBe('prev');
    useTabStore.getState().setActiveTab('pods');
    expect(state()).toEqual({ ids: ['overview', 'pods'], activeTabId: 'pods', previousTabId: 'overview' });
  });

  describe('preview tabs', () => {
    const deployments: WorkspaceTab = { id: 'deployments', title: 'Deployments', closable: true };
    const preview = (t: WorkspaceTab) => ({ ...t, preview: true });
    const previews = () => useTabStore.getState().openTabs.flatMap((t) => (t.preview ? [t.id] : []));
    const cases: Array<{
      what: string;
      tabs: WorkspaceTab[];
      active: string;
      run: () => void;
      ids: string[];
      activeTabId: string;
      previews: string[];
    }> = [
      {
        what: 'the first screen from the sidebar opens as the preview tab',
        tabs: [overview, pods],
        active: 'overview',
        run: () => useTabStore.getState().previewTab(services),
        ids: ['overview', 'pods', 'services'],
        activeTabId: 'services',
        previews: ['services'],
      },
      {
        what: 'the next takes the preview tab’s place',
        tabs: [overview, preview(services), pods],
        active: 'services',
        run: () => useTabStore.getState().previewTab(deployments),
        ids: ['overview', 'deployments', 'pods'],
        activeTabId: 'deployments',
        previews: ['deployments'],
      },
      {
        what: 'a screen already open is only shown, the preview tab stays',
        tabs: [overview, pods, preview(services)],
        active: 'services',
        run: () => useTabStore.getState().previewTab(pods),
        ids: ['overview', 'pods', 'services'],
        activeTabId: 'pods',
        previews: ['services'],
      },
      {
        what: 'from a kept tab, the preview tab elsewhere is still the one replaced',
        tabs: [overview, preview(services), pods],
        active: 'pods',
        run: () => useTabStore.getState().previewTab(deployments),
        ids: ['overview', 'deployments', 'pods'],
        activeTabId: 'deployments',
        previews: ['deployments'],
      },
      {
        what: 'a kept preview tab stays, and the next screen opens beside it',
        tabs: [overview, preview(services)],
        active: 'services',
        run: () => {
          useTabStore.getState().keepTab('services');
          useTabStore.getState().previewTab(deployments);
        },
        ids: ['overview', 'services', 'deployments'],
        activeTabId: 'deployments',
        previews: ['deployments'],
      },
      {
        what: 'a tab asked for as its own is kept, even when open as the preview',
        tabs: [overview, preview(services)],
        active: 'overview',
        run: () => {
          useTabStore.getState().openTab(services);
          useTabStore.getState().openTab(deployments);
        },
        ids: ['overview', 'services', 'deployments'],
        activeTabId: 'deployments',
        previews: [],
      },
    ];
    it.each(cases)('$what', ({ tabs, active, run, ids, activeTabId, previews: expected }) => {
      given(tabs, active);
      run();
      expect(state().ids).toEqual(ids);
      expect(state().activeTabId).toBe(activeTabId);
      expect(previews()).toEqual(expected);
    });

    it('does not go back to a preview tab that was replaced', () => {
      given([overview, preview(services)], 'services', 'overview');
      useTabStore.getState().previewTab(deployments);
      expect(state().previousTabId).toBe('overview');
    });
  });
});
