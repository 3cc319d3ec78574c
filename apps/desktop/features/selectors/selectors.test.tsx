import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({
  toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn(), dismiss: vi.fn() },
}));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui/tooltip';
import { initialClusterFields, KeyedRows, useClusterStore, type ClusterState } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { context, diagnosis, pod } from '@/stores/cluster/testing/fixtures';
import { ContextSwitcher } from './components/context-switcher';
import { NamespaceSelector } from './components/namespace-selector';

const entry = (name: string, server: string) => ({
  ...context(name),
  server,
  status: 'connected' as const,
  latencyMs: 0,
});

beforeEach(() => {
  resetFakeTransport();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.warning).mockClear();
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'dev',
    connectionStatus: 'connected',
    availableContexts: [entry('dev', 'https://127.0.0.1:6443'), entry('prod', 'https://kubernetes.default.svc:443')],
  });
});
afterEach(cleanup);

const wrap = (node: React.ReactNode) => render(<TooltipProvider>{node}</TooltipProvider>);

describe('ContextSwitcher', () => {
  it('focuses the search, moves into the list with ArrowDown and back up, and connects with Enter', () => {
    const switchContext = vi.fn(async () => ({ ok: true as const }));
    useClusterStore.setState({ switchContext });
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    const search = screen.getByLabelText('Filter cluster contexts');
    expect(document.activeElement).toBe(search);
    expect(screen.getByText('internal')).toBeTruthy();
    fireEvent.keyDown(search, { key: 'ArrowDown' });
    const [first, second] = screen.getAllByTestId('context-item');
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(second);
    fireEvent.keyDown(second!, { key: 'ArrowUp' });
    fireEvent.keyDown(first!, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: 'DEFAULT.svc' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(switchContext).toHaveBeenCalledWith('prod');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('says there are no clusters without contexts, and no match only for a search that missed', () => {
    useClusterStore.setState({ availableContexts: [] });
    const { unmount } = wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    expect(screen.getByText('0 configured')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('No clusters configured yet.');
    unmount();
    useClusterStore.setState({ availableContexts: [entry('dev', 'https://127.0.0.1:6443')] });
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    fireEvent.change(screen.getByLabelText('Filter cluster contexts'), { target: { value: 'nowhere' } });
    expect(screen.getByRole('status').textContent).toBe('No matching clusters found.');
  });

  it.each([
    ['connected', 1],
    ['offline', 0],
  ] as const)('shows the latency of a %s context %d times', (connectionStatus, shown) => {
    useClusterStore.setState({
      connectionStatus,
      latencyMs: 3,
      availableContexts: [{ ...entry('dev', 'https://127.0.0.1:6443'), status: connectionStatus, latencyMs: 3 }],
    });
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    expect(screen.queryAllByText(/\b3ms\b/)).toHaveLength(2 * shown);
  });

  it('takes the connecting toast away once the connection state is known', async () => {
    vi.mocked(toast.dismiss).mockClear();
    vi.mocked(toast.info).mockReturnValue('connecting');
    // The switch marks the context "checking" at once and settles much later.
    const switchContext = vi.fn((name: string) => {
      useClusterStore.setState({ currentContext: name, connectionStatus: 'checking' });
      return new Promise<{ ok: true }>(() => {});
    });
    useClusterStore.setState({ switchContext });
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    fireEvent.click(screen.getAllByTestId('context-item')[1]!);
    expect(toast.info).toHaveBeenCalledWith('Connecting to cluster: prod...');
    act(() => useClusterStore.setState({ latencyMs: 12 }));
    expect(toast.dismiss).not.toHaveBeenCalled();
    act(() => useClusterStore.setState({ connectionStatus: 'connected' }));
    expect(toast.dismiss).toHaveBeenCalledWith('connecting');
  });

  it('asks before a removal, and a No removes nothing', () => {
    answer('clusters.deleteContext', {});
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    fireEvent.click(screen.getAllByTestId('remove-cluster-btn')[1]!);
    expect(screen.getByTestId('kubeconfig-confirm').textContent).toContain("Remove cluster context 'prod'");
    expect(callsOf('clusters.deleteContext')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'No' }));
    expect(screen.queryByTestId('kubeconfig-confirm')).toBeNull();
    expect(callsOf('clusters.deleteContext')).toEqual([]);
  });

  it('confirms a removal only when it succeeded', async () => {
    fail('clusters.deleteContext', 'refused');
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    fireEvent.click(screen.getAllByTestId('remove-cluster-btn')[1]!);
    fireEvent.click(screen.getByTestId('kubeconfig-confirm-yes'));
    await waitFor(() => expect(callsOf('clusters.deleteContext')).toHaveLength(1));
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    expect(toast.success).not.toHaveBeenCalled();
  });

  it.each([
    [diagnosis('dev'), 'success', 'Connection verified! v1.34.4 (30ms)'],
    [diagnosis('dev', 'degraded'), 'warning', 'Cluster connected with restricted RBAC privileges.'],
    [{ ...diagnosis('dev', 'offline'), remediation: 'Start the VPN' }, 'error', 'Connection failed: Start the VPN'],
    [{ ...diagnosis('dev', 'offline') }, 'error', 'Connection failed: Check API endpoint'],
  ] as const)('diagnosis %# gives the %s toast', async (answerValue, tone, text) => {
    answer('clusters.diagnose', answerValue);
    wrap(<ContextSwitcher />);
    fireEvent.click(screen.getByTestId('context-switcher-trigger'));
    fireEvent.click(screen.getByText('Diagnose Active Connection'));
    await waitFor(() => expect(toast[tone]).toHaveBeenCalledWith(text));
  });
});

describe('NamespaceSelector', () => {
  beforeEach(() => {
    const pods = KeyedRows.of(
      [pod('team-a', 'a'), pod('team-a', 'b'), pod('kube-system', 'c')],
      (p) => `${p.namespace}/${p.name}`,
    );
    useClusterStore.setState({
      availableNamespaces: ['all', 'team-a', 'kube-system', 'empty'],
      pods: pods as ClusterState['pods'],
    });
  });

  it('counts pods per namespace and filters by category', () => {
    wrap(<NamespaceSelector />);
    fireEvent.click(screen.getByTestId('namespace-selector-trigger'));
    const rows = () => screen.getAllByTestId('namespace-item').map((b) => b.textContent);
    expect(rows()).toEqual(['All Namespaces3', 'team-a2', 'kube-system1sys', 'empty0']);
    fireEvent.click(screen.getByText('System (1)'));
    expect(rows()).toEqual(['kube-system1sys']);
    fireEvent.click(screen.getByText('Apps (2)'));
    expect(rows()).toEqual(['All Namespaces3', 'team-a2', 'empty0']);
  });

  it('draws nothing for pod changes while closed, and counts them once opened', () => {
    const drawn = vi.fn();
    wrap(
      <Profiler id="selector" onRender={drawn}>
        <NamespaceSelector />
      </Profiler>,
    );
    drawn.mockClear();
    const { rows } = useClusterStore.getState().pods.apply([{ key: 'team-a/d', row: pod('team-a', 'd') }]);
    act(() => useClusterStore.setState({ pods: rows }));
    expect(drawn).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('namespace-selector-trigger'));
    expect(screen.getAllByTestId('namespace-item').map((b) => b.textContent)).toContain('team-a3');
  });

  it('offers to clear a search that finds nothing, and chooses a namespace', () => {
    const setCurrentNamespace = vi.fn();
    useClusterStore.setState({ setCurrentNamespace });
    wrap(<NamespaceSelector />);
    fireEvent.click(screen.getByTestId('namespace-selector-trigger'));
    fireEvent.click(screen.getByText('System (1)'));
    fireEvent.change(screen.getByLabelText('Filter namespaces'), { target: { value: 'zzz' } });
    expect(screen.getByText('No namespaces found')).toBeTruthy();
    fireEvent.click(screen.getByText('Clear filter'));
    expect(screen.getAllByTestId('namespace-item')).toHaveLength(4);
    fireEvent.click(screen.getByText('team-a'));
    expect(setCurrentNamespace).toHaveBeenCalledWith('team-a');
    expect(toast.info).toHaveBeenCalledWith('Switched to namespace: team-a');
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
