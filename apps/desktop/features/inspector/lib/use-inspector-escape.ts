'use client';

import { useEffect, useRef } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { useLayoutStore } from '@/stores/layout-store';
import { overlayAboveDrawer } from './escape-rules';

// Escape anywhere in the window (the drawer's own fields included) is a
// close request of the open drawer, unless an overlay above it takes the
// press or something already handled it.
export function useInspectorEscape(open: boolean, onCloseRequest: () => void) {
  const request = useRef(onCloseRequest);
  useEffect(() => {
    request.current = onCloseRequest;
  }, [onCloseRequest]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      if (overlayAboveDrawer(useClusterStore.getState(), useLayoutStore.getState().commandPaletteOpen)) return;
      request.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);
}
