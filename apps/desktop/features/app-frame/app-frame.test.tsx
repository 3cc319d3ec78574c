import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui/tooltip';
import { initialClusterFields, KeyedRows, useClusterStore, type ClusterState } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { diagnosis, list, pod } from '@/stores/cluster/testing/fixtures';
import { useLayoutStore } from '@/stores/layout-store';
import { initialTabs, useTabStore } from '@/stores/tab-store';
import { NotificationsMenu, refreshTelemetry } from './components/notifications-menu';
import { Sidebar } from './components/sidebar';
import { StatusBar } from './components/status-bar';
import { TabBar } from './components/tab-bar';
import { refreshResources, TopBar } from './components/top-bar';

const overview = { totalNodes: 2, readyNodes: 2, totalPods: 1, warningEvents: [] };

beforeEach(() => {
  resetFakeTransport();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'dev', connectionStatus: 'connected' });
  useTabStore.setState({
    openTabs: initialTabs.map((t) => ({ ...t })),
    activeTabId: 'overview',
    previousTabId: 'overview',
  });
  useLayoutStore.setState({ sidebarCollapsed: false, mobileSidebarOpen: false, commandPaletteOpen: false });
});
afterEach(cleanup);

const wrap = (node: React.ReactNode) => render(<TooltipProvider>{node}</TooltipProvider>);

describe('success toasts follow the outcome', () => {
  const healthy = () => {
    answer('clusters.diagnose', diagnosis('dev'));
    answer('clusters.overview', overview);
    answer('pods.list', list([pod('default', 'a')]));
    answer('clusters.listNamespaces', { namespaces: ['default'] });
  };

  it('Refresh Resources succeeds only when every load came back', async () => {
    healthy();
    await refreshResources();
    expect(toast.success).toHaveBeenCalledWith('Cluster state updated!');
    fail('pods.list', 'boom');
    await refreshResources();
    expect(toast.error).toHaveBeenCalledWith('Failed to refresh cluster state: could not read pods (boom)');
  });

  it('Refresh telemetry reports a failed overview instead of success', async () => {
    healthy();
    fail('clusters.overview', 'unreachable');
    await refreshTelemetry();
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalled();
  });

  it('the status bar ping says "Telemetry refreshed" only after a diagnosis that reached the cluster', async () => {
    fail('clusters.diagnose', 'down');
    wrap(<StatusBar />);
    const button = screen.getByTestId('status-connection') as HTMLButtonElement;
    fireEvent.click(button);
    await waitFor(() => expect(callsOf('clusters.diagnose')).toHaveLength(1));
    await waitFor(() => expect(button.disabled).toBe(false));
    answer('clusters.diagnose', diagnosis('dev', 'offline'));
    fireEvent.click(button);
    await waitFor(() => expect(callsOf('clusters.diagnose')).toHaveLength(2));
    await waitFor(() => expect(button.disabled).toBe(false));
    expect(toast.success).not.toHaveBeenCalled();
    answer('clusters.diagnose', diagnosis('dev'));
    fireEvent.click(button);
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Telemetry refreshed'));
  });
});

describe('TopBar', () => {
  it.each([
    ['an offline context drops', 'dev', 'offline', 0],
    ['a connected context shows', 'dev', 'connected', 1],
    ['no context has no', '', 'offline', 0],
  ] as const)('%s the namespace selector', (_, currentContext, connectionStatus, shown) => {
    useClusterStore.setState({ currentContext, connectionStatus });
    wrap(<TopBar />);
    expect(screen.queryAllByTestId('namespace-selector-trigger')).toHaveLength(shown);
  });
});

describe('StatusBar', () => {
  it.each([
    [
      { clusterAdmin: true, listNamespaces: true },
      'ClusterAdmin',
      'RBAC: ClusterAdmin access active (Full privileges)',
    ],
    [
      { clusterAdmin: false, listNamespaces: true },
      'Cluster-wide',
      'RBAC: Not cluster-admin; namespaces may be listed cluster-wide',
    ],
    [{ clusterAdmin: false, listNamespaces: false }, 'Scoped', 'RBAC: Namespace-scoped permissions active'],
    [{ clusterAdmin: false }, 'Unverified', 'RBAC: Permissions not verified yet (no access review answered)'],
  ])(
    'names the access the diagnosis found (%j) as %s, says what it means and opens the checker',
    async (details, label, title) => {
      const d = diagnosis('dev');
      useClusterStore.setState({
        diagnosticResult: { ...d, stages: { ...d.stages, rbac: { ...d.stages.rbac, details } } },
      });
      wrap(<StatusBar />);
      const access = screen.getByTestId('status-access');
      expect(access.textContent?.trim()).toBe(label);
      fireEvent.keyDown(document.body, { key: 'Tab' });
      act(() => access.focus());
      await waitFor(() =>
        expect(screen.getAllByText(`${title} • Click to open the Permissions Checker`).length).toBeGreaterThan(0),
      );
      fireEvent.click(access);
      expect(useTabStore.getState().activeTabId).toBe('permissions');
    },
  );

  it.each([
    ['no context at all', '', [], 'No cluster'],
    ['a context', 'dev', [{ name: 'dev' }], 'Offline'],
  ])('with %s the connection reads %s', (_, currentContext, contexts, text) => {
    useClusterStore.setState({
      currentContext,
      availableContexts: contexts as ClusterState['availableContexts'],
      connectionStatus: 'offline',
      latencyMs: 4200,
    });
    wrap(<StatusBar />);
    expect(screen.getByTestId('status-connection').textContent).toBe(text);
    // A namespace, an access level and a warning count belong to a cluster.
    for (const part of ['status-namespace', 'status-access', 'status-issues']) {
      expect(screen.queryAllByTestId(part)).toHaveLength(currentContext ? 1 : 0);
    }
  });

  it('claims no access before a diagnosis answered', () => {
    wrap(<StatusBar />);
    expect(screen.getByTestId('status-access').textContent?.trim()).toBe('Unverified');
  });
});

describe('NotificationsMenu', () => {
  it('has no badge and shows all healthy without an overview', () => {
    wrap(<NotificationsMenu />);
    expect(screen.queryByTestId('notifications-count')).toBeNull();
    fireEvent.click(screen.getByTestId('notifications-bell'));
    expect(screen.getByText('All Systems Healthy')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByText('All Systems Healthy')).toBeNull();
  });

  it('counts alerts, and a pending alert opens the Pods tab', () => {
    useClusterStore.setState({ clusterOverview: { ...overview, pendingPods: 4 }, currentNamespace: 'team-a' });
    answer('pods.list', list([]));
    wrap(<NotificationsMenu />);
    expect(screen.getByTestId('notifications-count').textContent).toBe('1');
    fireEvent.click(screen.getByTestId('notifications-bell'));
    fireEvent.click(screen.getByTestId('cluster-alert-pending-pods'));
    const tabs = useTabStore.getState();
    expect(tabs.activeTabId).toBe('pods');
    expect(callsOf('pods.list')).toHaveLength(1);
    expect(toast.info).toHaveBeenCalledWith('Navigated to Pods browser to triage workloads');
  });
});

describe('TabBar', () => {
  it('activates a tab from the keyboard and closes one without activating it', () => {
    useTabStore.getState().openTab({ id: 'services', title: 'Services', closable: true });
    wrap(<TabBar />);
    fireEvent.keyDown(screen.getByTestId('tab-overview'), { key: 'Enter' });
    expect(useTabStore.getState().activeTabId).toBe('overview');
    fireEvent.click(screen.getByLabelText('Close Services tab'));
    expect(useTabStore.getState().openTabs.map((t) => t.id)).toEqual(['overview', 'pods']);
    expect(useTabStore.getState().activeTabId).toBe('overview');
  });

  it('disables every close item with only the overview open', () => {
    useTabStore.setState({ openTabs: [initialTabs[0]!], activeTabId: 'overview' });
    wrap(<TabBar />);
    fireEvent.contextMenu(screen.getByTestId('tab-overview'), { clientX: 10, clientY: 10 });
    const menu = screen.getByTestId('tab-context-menu');
    for (const id of [
      'tab-context-close',
      'tab-context-close-others',
      'tab-context-close-right',
      'tab-context-close-all',
    ])
      expect((within(menu).getByTestId(id) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByTestId('tab-context-menu')).toBeNull();
  });
});

describe('TabBar from the keyboard', () => {
  const focused = () => document.activeElement as HTMLElement;

  it('moves between tabs with the arrows, one tab stop, and Delete closes a closable tab', () => {
    useTabStore.getState().openTab({ id: 'services', title: 'Services', closable: true });
    useTabStore.getState().setActiveTab('overview');
    wrap(<TabBar />);
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    act(() => tabs[0]!.focus());
    fireEvent.keyDown(focused(), { key: 'ArrowLeft' });
    expect(focused()).toBe(screen.getByTestId('tab-services'));
    fireEvent.keyDown(focused(), { key: 'Home' });
    expect(focused()).toBe(screen.getByTestId('tab-overview'));
    fireEvent.keyDown(focused(), { key: 'Delete' });
    expect(useTabStore.getState().openTabs).toHaveLength(3);
    fireEvent.keyDown(focused(), { key: 'End' });
    fireEvent.keyDown(focused(), { key: 'Delete' });
    expect(useTabStore.getState().openTabs.map((t) => t.id)).toEqual(['overview', 'pods']);
  });

  it('opens the tab menu with Shift+F10, walks it with the arrows, and Escape gives the focus back', async () => {
    vi.useFakeTimers();
    try {
      wrap(<TabBar />);
      const tab = screen.getByTestId('tab-pods');
      act(() => tab.focus());
      fireEvent.keyDown(tab, { key: 'F10', shiftKey: true });
      const menu = screen.getByTestId('tab-context-menu');
      await act(async () => vi.runOnlyPendingTimers());
      expect(focused()).toBe(within(menu).getByTestId('tab-context-close'));
      fireEvent.keyDown(focused(), { key: 'ArrowDown' });
      // Close Other Tabs is disabled (the overview stays), so Close Tabs to the Right is skipped too:
      // nothing is right of Pods. The only other enabled item is Close All Tabs.
      expect(focused()).toBe(within(menu).getByTestId('tab-context-close-all'));
      fireEvent.keyDown(focused(), { key: 'End' });
      fireEvent.keyDown(focused(), { key: 'ArrowDown' });
      expect(focused()).toBe(within(menu).getByTestId('tab-context-close'));
      fireEvent.keyDown(focused(), { key: 'Escape' });
      expect(screen.queryByTestId('tab-context-menu')).toBeNull();
      expect(focused()).toBe(tab);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('Sidebar', () => {
  it('keeps the namespace chosen for every screen and resets the pod filters before opening Pods', () => {
    answer('pods.list', list([]));
    answer('crds.list', list([]));
    answer('deployments.list', list([]));
    useClusterStore.setState({
      currentNamespace: 'team-a',
      rbacMode: 'namespace-scoped',
      podNodeFilter: 'node-1',
      podLabelFilter: 'app=x',
    });
    wrap(<Sidebar />);
    for (const id of ['crds', 'deployments', 'secrets']) {
      fireEvent.click(screen.getByTestId(`nav-item-${id}`));
      expect(useClusterStore.getState().currentNamespace).toBe('team-a');
    }
    fireEvent.click(screen.getByTestId('nav-item-pods'));
    const s = useClusterStore.getState();
    expect([s.currentNamespace, s.podNodeFilter, s.podLabelFilter]).toEqual(['team-a', null, null]);
    expect(callsOf('pods.list').at(-1)).toEqual({ contextName: 'dev', namespace: 'team-a' });
    // Deployments and CRDs read their lists once shown; the sidebar does not read them first.
    expect([...callsOf('deployments.list'), ...callsOf('crds.list')]).toEqual([]);
    expect(useTabStore.getState().activeTabId).toBe('pods');
  });

  it('turns into the settings sections and goes back to the tab it came from', () => {
    useTabStore.getState().openTab({ id: 'deployments', title: 'Deployments', closable: true });
    wrap(<Sidebar />);
    fireEvent.click(screen.getByTestId('nav-item-settings'));
    expect(screen.getByTestId('settings-nav-appearance')).toBeTruthy();
    expect(useTabStore.getState().openTabs.find((t) => t.id === 'settings')?.closable).toBe(true);
    fireEvent.click(screen.getByTestId('nav-back'));
    expect(useTabStore.getState().activeTabId).toBe('deployments');
  });

  it('draws nothing for a batch of pod changes that keeps every count, and shows a new count', () => {
    const rows = KeyedRows.of([pod('team-a', 'a'), pod('team-a', 'b')], (p) => `${p.namespace}/${p.name}`);
    useClusterStore.setState({ pods: rows as ClusterState['pods'] });
    const drawn = vi.fn();
    wrap(
      <Profiler id="sidebar" onRender={drawn}>
        <Sidebar />
      </Profiler>,
    );
    expect(screen.getByTestId('nav-item-pods').textContent).toContain('2');
    drawn.mockClear();
    const pods = () => useClusterStore.getState().pods;
    const changed = pods().apply([{ key: 'team-a/a', row: pod('team-a', 'a', 'Pending') }]).rows;
    act(() => useClusterStore.setState({ pods: changed }));
    expect(drawn).not.toHaveBeenCalled();
    const grown = pods().apply([{ key: 'team-a/c', row: pod('team-a', 'c') }]).rows;
    act(() => useClusterStore.setState({ pods: grown }));
    expect(drawn).toHaveBeenCalled();
    expect(screen.getByTestId('nav-item-pods').textContent).toContain('3');
  });

  it('folds groups in the wide sidebar only', () => {
    const { rerender } = wrap(<Sidebar />);
    fireEvent.click(screen.getByText('Workloads'));
    expect(screen.queryByTestId('nav-item-pods')).toBeNull();
    useLayoutStore.setState({ sidebarCollapsed: true });
    rerender(
      <TooltipProvider>
        <Sidebar />
      </TooltipProvider>,
    );
    expect(screen.queryByText('Workloads')).toBeNull();
    expect(screen.getByTestId('nav-item-pods')).toBeTruthy();
  });
});
