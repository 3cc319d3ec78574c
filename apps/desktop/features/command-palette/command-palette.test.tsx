import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));
const theme = vi.hoisted(() => ({ resolved: 'dark', setTheme: vi.fn() }));
vi.mock('next-themes', () => ({ useTheme: () => ({ resolvedTheme: theme.resolved, setTheme: theme.setTheme }) }));

import { toast } from 'sonner';
import { useClusterStore } from '@/stores/cluster-store';
import { useLayoutStore } from '@/stores/layout-store';
import { useTabStore } from '@/stores/tab-store';
import { CommandPalette } from './components/command-palette';
import { usePaletteShortcut } from './hooks/use-palette-shortcut';

const clusterInitial = useClusterStore.getState();
const tabsInitial = useTabStore.getState();

function Harness() {
  usePaletteShortcut();
  return <CommandPalette />;
}

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});
beforeEach(() => {
  vi.clearAllMocks();
  useClusterStore.setState(clusterInitial, true);
  useTabStore.setState(tabsInitial, true);
  useLayoutStore.setState({ commandPaletteOpen: true, sidebarCollapsed: false });
});
afterEach(cleanup);

const type = (text: string) => fireEvent.change(screen.getByRole('combobox'), { target: { value: text } });
const shown = () => screen.queryAllByRole('option').map((o) => o.textContent);
const choose = (label: string) => fireEvent.click(screen.getByRole('option', { name: new RegExp(`^${label}`) }));
const isOpen = () => useLayoutStore.getState().commandPaletteOpen;

describe('command palette', () => {
  it.each([
    ['hubble', 'Network Observability'],
    ['pv', 'Persistent Volumes'],
    ['rbac', 'Roles & Bindings'],
    ['secret', 'Secrets (Redacted)'],
    ['Secrets (Redacted)', 'Secrets (Redacted)'],
    ['Roles & Bindings', 'Roles & Bindings'],
  ])('ranks %s to %s first', (query, first) => {
    render(<Harness />);
    type(query);
    expect(shown()[0]).toContain(first);
  });

  it('says so when nothing matches', () => {
    render(<Harness />);
    type('zzqqxx');
    expect(screen.getByText('No matching resources, commands, or clusters found.')).toBeTruthy();
  });

  it('opens ConfigMaps in the namespace chosen and closes', () => {
    useClusterStore.setState({ currentNamespace: 'shop' });
    render(<Harness />);
    choose('ConfigMaps');
    expect(useClusterStore.getState().currentNamespace).toBe('shop');
    expect(useTabStore.getState().activeTabId).toBe('configmaps');
    expect(useTabStore.getState().openTabs.find((t) => t.id === 'configmaps')?.closable).toBe(true);
    expect(isOpen()).toBe(false);
  });

  it('runs from the keyboard alone', () => {
    render(<Harness />);
    type('deploym');
    fireEvent.keyDown(screen.getByRole('combobox'), { key: 'Enter' });
    expect(useTabStore.getState().activeTabId).toBe('deployments');
  });

  it.each([
    [{ ok: true }, 'success', 'Switched to context: prod'],
    [{ ok: false, message: 'connection refused' }, 'error', "Failed to switch to 'prod': connection refused"],
  ] as const)('follows the real outcome of a context switch (%o)', async (outcome, tone, text) => {
    const switchContext = vi.fn(async () => outcome);
    useClusterStore.setState({
      availableContexts: [{ ...clusterInitial.availableContexts[0], name: 'prod', latencyMs: 12 } as never],
      switchContext,
    });
    render(<Harness />);
    expect(screen.getByRole('option', { name: /^prod/ }).textContent).toContain('12ms');
    await act(async () => choose('prod'));
    expect(switchContext).toHaveBeenCalledWith('prod');
    expect(toast[tone]).toHaveBeenCalledWith(text);
    expect(toast[tone === 'success' ? 'error' : 'success']).not.toHaveBeenCalled();
  });

  it('holds only the kubeconfig entries without contexts', () => {
    render(<Harness />);
    const group = screen.getByText('Clusters & Contexts').parentElement!;
    expect(
      within(group)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual([
      '+ Import Kubeconfig File...Add',
      '+ Paste Kubeconfig YAML...YAML',
      'Manage Configured Clusters...0 clusters',
    ]);
  });

  it('toggles the theme to the other palette', () => {
    render(<Harness />);
    choose('Toggle Dark / Light Theme');
    expect(theme.setTheme).toHaveBeenCalledWith('light');
  });

  it('switches the namespace with a notice', () => {
    useClusterStore.setState({ availableNamespaces: ['all', 'shop'] });
    render(<Harness />);
    choose('ns: shop');
    expect(useClusterStore.getState().currentNamespace).toBe('shop');
    expect(toast.info).toHaveBeenCalledWith('Active namespace: shop');
  });

  it('opens and closes with Ctrl+K, closes with Escape and with a click on the backdrop', () => {
    useLayoutStore.setState({ commandPaletteOpen: false });
    render(<Harness />);
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    expect(isOpen()).toBe(true);
    fireEvent.keyDown(window, { key: 'k', metaKey: true });
    expect(isOpen()).toBe(false);
    act(() => useLayoutStore.setState({ commandPaletteOpen: true }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(isOpen()).toBe(false);
    act(() => useLayoutStore.setState({ commandPaletteOpen: true }));
    fireEvent.mouseDown(screen.getByTestId('command-palette'));
    expect(isOpen()).toBe(true);
    fireEvent.mouseDown(screen.getByTestId('command-palette-backdrop'));
    expect(isOpen()).toBe(false);
  });
});

describe('command palette focus', () => {
  it('gives the focus back to where it was, though its field took it as it was drawn', () => {
    useLayoutStore.setState({ commandPaletteOpen: false });
    render(
      <>
        <button type="button">before</button>
        <Harness />
      </>,
    );
    const before = screen.getByText('before');
    act(() => before.focus());
    act(() => useLayoutStore.getState().setCommandPaletteOpen(true));
    const input = screen.getByRole('combobox');
    expect(document.activeElement).toBe(input);
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(isOpen()).toBe(false);
    expect(document.activeElement).toBe(before);
  });
});
