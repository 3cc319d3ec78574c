import type { FontSize } from '@/stores/preferences-store';

export type ThemeChoice = 'system' | 'light' | 'dark';

export const themeOptions: ReadonlyArray<{ value: ThemeChoice; label: string }> = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

export const fontSizeOptions: ReadonlyArray<{ value: FontSize; label: string; hint: string; previewPx: number }> = [
  { value: 'sm', label: 'Small', hint: '14px base', previewPx: 14 },
  { value: 'md', label: 'Default', hint: '16px base', previewPx: 16 },
  { value: 'lg', label: 'Large', hint: '18px base', previewPx: 18 },
  { value: 'xl', label: 'Extra large', hint: '20px base', previewPx: 20 },
];

export const refreshOptions: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0, label: 'Off' },
  { value: 5, label: '5 sec' },
  { value: 10, label: '10 sec' },
  { value: 30, label: '30 sec' },
  { value: 60, label: '60 sec' },
];

export const pageSizeOptions: ReadonlyArray<{ value: number; label: string }> = [
  { value: 50, label: '50 rows' },
  { value: 100, label: '100 rows' },
  { value: 250, label: '250 rows' },
];

// A stored theme other than a fixed palette shows as following the system.
export const pressedTheme = (stored: string | undefined): ThemeChoice =>
  stored === 'light' || stored === 'dark' ? stored : 'system';

export const RESET_ARM_MS = 4_000;
