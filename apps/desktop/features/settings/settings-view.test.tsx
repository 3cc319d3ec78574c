import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));
const theme = vi.hoisted(() => ({ value: 'dark', setTheme: vi.fn() }));
vi.mock('next-themes', () => ({ useTheme: () => ({ theme: theme.value, setTheme: theme.setTheme }) }));

import { toast } from 'sonner';
import { useLearningStore } from '@/stores/learning-store';
import { usePreferencesStore } from '@/stores/preferences-store';
import { SettingsView } from './components/settings-view';

const prefsInitial = usePreferencesStore.getState();
const learningInitial = useLearningStore.getState();
const section = (activeSection: string) => usePreferencesStore.setState({ activeSection });
const pressed = (id: string) => screen.getByTestId(id).getAttribute('aria-pressed');

beforeEach(() => {
  usePreferencesStore.setState(prefsInitial, true);
  useLearningStore.setState(learningInitial, true);
  theme.value = 'dark';
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Settings view', () => {
  it.each([
    ['data-refresh', 'settings-refresh-10', () => usePreferencesStore.getState().autoRefreshSeconds, 10],
    ['data-refresh', 'settings-page-size-250', () => usePreferencesStore.getState().defaultPageSize, 250],
    ['appearance', 'settings-font-xl', () => usePreferencesStore.getState().fontSize, 'xl'],
    ['appearance', 'settings-reduced-motion', () => usePreferencesStore.getState().reducedMotion, true],
  ])('in %s, %s stores its value at once', (name, testId, read, expected) => {
    section(name);
    render(<SettingsView />);
    fireEvent.click(screen.getByTestId(testId));
    expect(read()).toBe(expected);
    if (testId !== 'settings-reduced-motion') expect(pressed(testId)).toBe('true');
  });

  it('shows only the section the sidebar picked', () => {
    section('shortcuts');
    render(<SettingsView />);
    expect(screen.getByText('Keyboard shortcuts')).toBeTruthy();
    expect(screen.queryByTestId('settings-theme-dark')).toBeNull();
  });

  it('marks the stored theme and resets every preference to its default', () => {
    usePreferencesStore.setState({ fontSize: 'lg', defaultPageSize: 100, autoRefreshSeconds: 30, reducedMotion: true });
    render(<SettingsView />);
    expect(pressed('settings-theme-dark')).toBe('true');
    fireEvent.click(screen.getByTestId('settings-reset'));
    expect(theme.setTheme).toHaveBeenCalledWith('system');
    expect(usePreferencesStore.getState()).toMatchObject({
      fontSize: 'md',
      defaultPageSize: 50,
      autoRefreshSeconds: 0,
      reducedMotion: false,
    });
    expect(toast.success).toHaveBeenCalledWith('Preferences restored to defaults');
  });

  it.each([
    [undefined, 'settings-theme-system'],
    ['system', 'settings-theme-system'],
    ['light', 'settings-theme-light'],
  ])('a stored theme %s presses %s', (stored, testId) => {
    theme.value = stored as string;
    render(<SettingsView />);
    expect(pressed(testId)).toBe('true');
  });

  it('resets learning progress only on a second press within four seconds', () => {
    vi.useFakeTimers();
    section('learning');
    useLearningStore.setState({ completedLessons: ['what-is-a-cluster'], level: 'advanced' });
    render(<SettingsView />);
    expect(screen.getByTestId('settings-learning-panel').textContent).toContain('1 of 21 lessons complete');
    const button = screen.getByTestId('settings-reset-learning');
    fireEvent.click(button);
    expect(button.textContent).toBe('Confirm reset');
    act(() => vi.advanceTimersByTime(4_000));
    expect(button.textContent).toBe('Reset progress');
    expect(useLearningStore.getState().completedLessons).toEqual(['what-is-a-cluster']);
    fireEvent.click(button);
    fireEvent.click(button);
    expect(useLearningStore.getState().completedLessons).toEqual([]);
    expect(useLearningStore.getState().level).toBe('advanced');
    expect(toast.success).toHaveBeenCalledWith('Learning progress reset');
  });
});
