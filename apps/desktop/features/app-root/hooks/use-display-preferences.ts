'use client';

import { useEffect } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { usePreferencesStore } from '@/stores/preferences-store';

// Keeps the root element's display attributes and the store's polling
// interval in step with the preferences.
export function useDisplayPreferences() {
  const fontSize = usePreferencesStore((s) => s.fontSize);
  const reducedMotion = usePreferencesStore((s) => s.reducedMotion);
  const autoRefreshSeconds = usePreferencesStore((s) => s.autoRefreshSeconds);
  const setAutoRefreshInterval = useClusterStore((s) => s.setAutoRefreshInterval);

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-font-size', fontSize);
    root.setAttribute('data-reduced-motion', reducedMotion ? 'true' : 'false');
  }, [fontSize, reducedMotion]);

  useEffect(() => {
    setAutoRefreshInterval(autoRefreshSeconds * 1000);
  }, [autoRefreshSeconds, setAutoRefreshInterval]);
}
