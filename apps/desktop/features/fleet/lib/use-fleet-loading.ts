'use client';

import { useEffect, useRef } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { useFleetStore } from '@/stores/fleet-store';
import { contextsKey } from './fleet-rules';

// Loads the snapshot when the view is first shown (the cache answers when it
// is fresh) and anew whenever the list of contexts changes.
export function useFleetLoading(): string {
  const key = useClusterStore((s) => contextsKey(s.availableContexts.map((c) => c.name)));
  const lastKey = useRef<string | null>(null);
  useEffect(() => {
    const previous = lastKey.current;
    if (previous === key) return;
    lastKey.current = key;
    if (key === '') return;
    void useFleetStore.getState().loadFleetOverview(previous !== null && previous !== key);
  }, [key]);
  return key;
}
