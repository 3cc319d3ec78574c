'use client';

import { useEffect } from 'react';
import { useClusterStore } from '@/stores/cluster-store';

// Loads the contexts and, without waiting for them, subscribes to the engine's
// events; the subscription is cleaned up once it is set up, even when the root
// goes away first.
export function useClusterStart() {
  useEffect(() => {
    const store = useClusterStore.getState();
    void store.loadContexts();
    const cleanup = store.initEventListener();
    return () => {
      void cleanup.then((run) => run());
    };
  }, []);
}
