'use client';

import { useEffect } from 'react';
import { useLayoutStore } from '@/stores/layout-store';
import { isPaletteToggle } from '../lib/palette-entries';

// Command or Control with K toggles the palette from anywhere; Escape closes it.
export function usePaletteShortcut() {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { commandPaletteOpen, setCommandPaletteOpen } = useLayoutStore.getState();
      if (isPaletteToggle(event)) {
        event.preventDefault();
        setCommandPaletteOpen(!commandPaletteOpen);
      } else if (event.key === 'Escape' && commandPaletteOpen) {
        event.preventDefault();
        setCommandPaletteOpen(false);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
