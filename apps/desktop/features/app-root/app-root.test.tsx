import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useClusterStore } from '@/stores/cluster-store';
import { usePreferencesStore } from '@/stores/preferences-store';
import { useTabStore } from '@/stores/tab-store';
import { SplashScreen, SPLASH_FADE_MS, SPLASH_KEY, SPLASH_SHOW_MS } from './components/splash-screen';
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
