'use client';

import { useState } from 'react';

// A dialog opened from the store has no trigger of its own to give the focus
// back to on close: this remembers what held the focus as it opened (read
// while drawing, before the dialog takes it) and returns the close-focus
// handler that puts it back.
export function useReturnFocus(open = true): (event: Event) => void {
  const current = () => (typeof document === 'undefined' ? null : document.activeElement);
  const [opener, setOpener] = useState<Element | null>(() => (open ? current() : null));
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) setOpener(current());
  }
  return (event: Event) => {
    event.preventDefault();
    if (opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true });
  };
}
