'use client';

import { type RefObject, useEffect } from 'react';

// Closes a popover on a mouse press outside `ref` or on Escape while it is
// open. Listeners are attached only while open, so closed popovers cost nothing.
export function useDismiss(ref: RefObject<HTMLElement | null>, open: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      const root = ref.current;
      if (root && event.target instanceof Node && !root.contains(event.target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [ref, open, close]);
}
