import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keptState } from './kept-state';

export type SettingsSection = 'appearance' | 'data-refresh' | 'learning' | 'shortcuts' | (string & {});
export type FontSize = 'sm' | 'md' | 'lg' | 'xl' | (string & {});

export const PREFERENCES_KEY = 'lumavane-preferences';

export interface PreferencesState {
  activeSection: SettingsSection;
  fontSize: FontSize;
  defaultPageSize: number;
  autoRefreshSeconds: number;
  reducedMotion: boolean;
  setActiveSection: (section: SettingsSection) => void;
  setFontSize: (size: FontSize) => void;
  setDefaultPageSize: (size: number) => void;
  setAutoRefreshSeconds: (seconds: number) => void;
  setReducedMotion: (reduced: boolean) => void;
}

export const preferencesDefaults = {
  activeSection: 'appearance',
  fontSize: 'md',
  defaultPageSize: 50,
  autoRefreshSeconds: 0,
  reducedMotion: false,
} as const satisfies Partial<PreferencesState>;

export const usePreferencesStore = create<PreferencesState>()(
  persist(
    (set) => ({
      ...preferencesDefaults,
      setActiveSection: (activeSection) => set({ activeSection }),
      setFontSize: (fontSize) => set({ fontSize }),
      setDefaultPageSize: (defaultPageSize) => set({ defaultPageSize }),
      setAutoRefreshSeconds: (autoRefreshSeconds) => set({ autoRefreshSeconds }),
      setReducedMotion: (reducedMotion) => set({ reducedMotion }),
    }),
    keptState<PreferencesState, 'fontSize' | 'defaultPageSize' | 'autoRefreshSeconds' | 'reducedMotion'>(
      PREFERENCES_KEY,
      ['fontSize', 'defaultPageSize', 'autoRefreshSeconds', 'reducedMotion'],
    ),
  ),
);
