'use client';

import { useLayoutEffect } from 'react';
import { loadKeptStores } from '@/stores/kept-stores';

// The kept values arrive after React has taken over the pre-rendered page,
// which shows the initial ones; before the first paint, so they never flash.
export function useKeptStores() {
  useLayoutEffect(() => {
    void loadKeptStores();
  }, []);
}
