import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TooltipProvider } from '@/components/ui/tooltip';
import { useClusterStore } from '@/stores/cluster-store';
import { usePreferencesStore } from '@/stores/preferences-store';
import { useTabStore } from '@/stores/tab-store';
import { SplashScreen, SPLASH_KEY } from './components/splash-screen';
import { SPLASH_FADE_MS, SPLASH_SHOW_MS } from './lib/splash-timing';
import { WorkspaceContent } from './components/workspace-content';
import { useDisplayPreferences } from './hooks/use-display-preferences';
import { useSettingsShortcut } from './hooks/use-settings-shortcut';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});
beforeEach(() => useClusterStore.setState({ splashDismissed: false, autoRefreshInterval: 0 }));

describe('SplashScreen', () => {
  it('shows at the first start and dismisses itself after 1,100 ms and the fade', () => {
    vi.useFakeTimers();
    render(<SplashScreen />);
    expect(screen.getByTestId('splash-screen')).toBeTruthy();
    act(() => vi.advanceTimersByTime(SPLASH_SHOW_MS));
    expect(screen.getByTestId('splash-screen').className).toContain('opacity-0');
    expect(useClusterStore.getState().splashDismissed).toBe(false);
    act(() => vi.advanceTimersByTime(SPLASH_FADE_MS));
    expect(screen.queryByTestId('splash-screen')).toBeNull();
    expect(useClusterStore.getState().splashDismissed).toBe(true);
    expect(localStorage.getItem(SPLASH_KEY)).toBe('true');
  });

  it('shows nothing and dismisses at once when seen before', () => {
    localStorage.setItem(SPLASH_KEY, 'true');
    render(<SplashScreen />);
    expect(screen.queryByTestId('splash-screen')).toBeNull();
    expect(useClusterStore.getState().splashDismissed).toBe(true);
  });

  it('fades out on a click', () => {
    vi.useFakeTimers();
    render(<SplashScreen />);
    fireEvent.click(screen.getByTestId('splash-screen'));
    act(() => vi.advanceTimersByTime(SPLASH_FADE_MS));
    expect(useClusterStore.getState().splashDismissed).toBe(true);
  });

  it.each([
    ['Escape', true],
    ['Enter', true],
    [' ', true],
    ['a', false],
  ])('the key "%s" dismisses it: %s', (key, dismisses) => {
    vi.useFakeTimers();
    render(<SplashScreen />);
    const event = new KeyboardEvent('keydown', { key, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(dismisses);
    act(() => vi.advanceTimersByTime(SPLASH_FADE_MS));
    expect(useClusterStore.getState().splashDismissed).toBe(dismisses);
  });

  it('leaves the keys alone once dismissed', () => {
    localStorage.setItem(SPLASH_KEY, 'true');
    render(<SplashScreen />);
    const event = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it('still dismisses itself when local storage is unavailable', () => {
    vi.useFakeTimers();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    render(<SplashScreen />);
    expect(screen.getByTestId('splash-screen')).toBeTruthy();
    act(() => vi.advanceTimersByTime(SPLASH_SHOW_MS));
    act(() => vi.advanceTimersByTime(SPLASH_FADE_MS));
    expect(useClusterStore.getState().splashDismissed).toBe(true);
  });
});

describe('display preferences', () => {
  it('keeps the root attributes and the refresh interval in step', () => {
    renderHook(() => useDisplayPreferences());
    const root = document.documentElement;
    expect(root.getAttribute('data-font-size')).toBe('md');
    expect(root.getAttribute('data-reduced-motion')).toBe('false');
    act(() => {
      usePreferencesStore.getState().setFontSize('xl');
      usePreferencesStore.getState().setReducedMotion(true);
      usePreferencesStore.getState().setAutoRefreshSeconds(30);
    });
    expect(root.getAttribute('data-font-size')).toBe('xl');
    expect(root.getAttribute('data-reduced-motion')).toBe('true');
    expect(useClusterStore.getState().autoRefreshInterval).toBe(30_000);
    act(() => usePreferencesStore.getState().setAutoRefreshSeconds(0));
    expect(useClusterStore.getState().autoRefreshInterval).toBe(0);
  });
});

describe('settings shortcut', () => {
  it.each([{ metaKey: true }, { ctrlKey: true }])('opens Settings on %o with the comma', (modifier) => {
    useTabStore.setState({
      openTabs: [{ id: 'overview', title: 'Cluster Overview', closable: false }],
      activeTabId: 'overview',
    });
    renderHook(() => useSettingsShortcut());
    const event = new KeyboardEvent('keydown', { key: ',', cancelable: true, ...modifier });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(useTabStore.getState().activeTabId).toBe('settings');
    expect(useTabStore.getState().openTabs.at(-1)).toEqual({ id: 'settings', title: 'Settings', closable: true });
  });

  it('ignores the comma alone', () => {
    useTabStore.setState({ activeTabId: 'overview' });
    renderHook(() => useSettingsShortcut());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ',' }));
    expect(useTabStore.getState().activeTabId).toBe('overview');
  });
});

describe('WorkspaceContent', () => {
  const crash = { pods: true, overview: false };
  const view = (id: 'pods' | 'overview') =>
    function View() {
      if (crash[id]) throw new Error(`${id} exploded`);
      return <p>{id} view</p>;
    };
  const views = { overview: view('overview'), pods: view('pods') };
  const tabs = [
    { id: 'overview', title: 'Cluster Overview', closable: false },
    { id: 'pods', title: 'Pods', closable: true },
  ];

  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    crash.pods = true;
    crash.overview = false;
    useTabStore.setState({ openTabs: tabs, activeTabId: 'pods', previousTabId: 'overview' });
  });

  const renderWorkspace = () =>
    render(
      <TooltipProvider>
        <p>frame</p>
        <WorkspaceContent views={views} />
      </TooltipProvider>,
    );

  it('keeps a crash with its tab: the frame stays and the other tab renders', () => {
    renderWorkspace();
    expect(screen.getByTestId('error-card')).toBeTruthy();
    expect(screen.getByText('frame')).toBeTruthy();
    act(() => useTabStore.getState().setActiveTab('overview'));
    expect(screen.queryByTestId('error-card')).toBeNull();
    expect(screen.getByText('overview view')).toBeTruthy();
  });

  it('renders the crashed tab afresh when it is opened again', () => {
    renderWorkspace();
    act(() => useTabStore.getState().setActiveTab('overview'));
    crash.pods = false;
    act(() => useTabStore.getState().setActiveTab('pods'));
    expect(screen.getByText('pods view')).toBeTruthy();
  });

  it('goes back to the overview from the crash card', () => {
    renderWorkspace();
    fireEvent.click(screen.getByText('Back to Overview'));
    expect(useTabStore.getState().activeTabId).toBe('overview');
    expect(screen.getByText('overview view')).toBeTruthy();
  });

  it('renders the overview again when it was the view that crashed', () => {
    crash.overview = true;
    useTabStore.setState({ activeTabId: 'overview' });
    renderWorkspace();
    expect(screen.getByTestId('error-card')).toBeTruthy();
    crash.overview = false;
    fireEvent.click(screen.getByText('Back to Overview'));
    expect(screen.getByText('overview view')).toBeTruthy();
  });

  it('names a tab that has no view', () => {
    useTabStore.setState({ activeTabId: 'gitops' });
    renderWorkspace();
    expect(screen.getByRole('heading').textContent).toBe('Tab View "gitops" Not Found');
  });
});
