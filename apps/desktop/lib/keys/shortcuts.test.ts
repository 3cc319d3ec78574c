import { describe, expect, it } from 'vitest';
import { platformOf, shortcutKeys, shortcutText } from './shortcuts';

describe('platformOf', () => {
  it.each([
    [{ userAgentData: { platform: 'macOS' } }, 'mac'],
    [{ platform: 'MacIntel' }, 'mac'],
    [{ userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15' }, 'mac'],
    [{ platform: 'Linux x86_64' }, 'other'],
    [{ userAgentData: { platform: 'Windows' }, platform: 'Win32' }, 'other'],
    [{}, 'other'],
  ])('%j is %s', (nav, platform) => {
    expect(platformOf(nav)).toBe(platform);
  });
});

describe('shortcut texts', () => {
  it.each([
    ['Mod+K', '⌘K', 'Ctrl+K'],
    ['Mod+,', '⌘,', 'Ctrl+,'],
    ['Mod+Shift+W', '⌘⇧W', 'Ctrl+Shift+W'],
    ['Alt+F4', '⌥F4', 'Alt+F4'],
    ['Esc', 'Esc', 'Esc'],
  ])('%s reads %s on macOS and %s elsewhere', (chord, mac, other) => {
    expect(shortcutText(chord, 'mac')).toBe(mac);
    expect(shortcutText(chord, 'other')).toBe(other);
  });

  it('lists the keys for key caps', () => {
    expect(shortcutKeys('Mod+K', 'mac')).toEqual(['⌘', 'K']);
    expect(shortcutKeys('Mod+K', 'other')).toEqual(['Ctrl', 'K']);
  });
});
