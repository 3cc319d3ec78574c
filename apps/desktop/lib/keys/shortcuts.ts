// Shortcut texts as the platform writes them. The interface's shortcuts take
// Command on macOS and Control elsewhere ("Mod"); macOS shows its key
// symbols run together (⌘K), other systems the key names joined by "+"
// (Ctrl+K).

import { useSyncExternalStore } from 'react';

export type Platform = 'mac' | 'other';

export interface NavigatorFacts {
  platform?: string;
  userAgent?: string;
  userAgentData?: { platform?: string };
}

export function platformOf(nav: NavigatorFacts): Platform {
  const named = nav.userAgentData?.platform || nav.platform || nav.userAgent || '';
  return /mac|iphone|ipad/i.test(named) ? 'mac' : 'other';
}

const macKeys: Record<string, string> = { Mod: '⌘', Alt: '⌥', Shift: '⇧', Ctrl: '⌃' };
const otherKeys: Record<string, string> = { Mod: 'Ctrl' };

// The keys of `chord` ("Mod+K", "Alt+Shift+P") one by one, as shown on `platform`.
export function shortcutKeys(chord: string, platform: Platform): string[] {
  const names = platform === 'mac' ? macKeys : otherKeys;
  return chord.split('+').map((key) => names[key] ?? key);
}

export const shortcutText = (chord: string, platform: Platform): string =>
  shortcutKeys(chord, platform).join(platform === 'mac' ? '' : '+');

// The name a screen reader says for the modifier of "Mod".
export const modifierName = (platform: Platform): string => (platform === 'mac' ? 'Command' : 'Control');

const never = () => () => {};
const clientPlatform = () => platformOf(navigator as NavigatorFacts);
// The prerendered page does not know the platform; the first client render corrects it.
const serverPlatform = (): Platform => 'other';

export const usePlatform = (): Platform => useSyncExternalStore(never, clientPlatform, serverPlatform);
