'use client';

import { useEffect } from 'react';
import { useTabStore } from '@/stores/tab-store';

export function isSettingsShortcut(event: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey'>): boolean {
  return event.key === ',' && (event.metaKey || event.ctrlKey);
}

// Command or Control with the comma opens Settings from anywhere.
export function useSettingsShortcut() {
  const openTab = useTabStore((s) => s.openTab);
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isSettingsShortcut(event)) return;
      event.preventDefault();
      openTab({ id: 'settings', title: 'Settings', closable: true });
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [openTab]);
}
