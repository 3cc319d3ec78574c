'use client';

import { type RefObject, useEffect, useState } from 'react';

const TABBABLE =
  'a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => el.tabIndex >= 0 && getComputedStyle(el).display !== 'none' && !el.closest('[inert], [aria-hidden="true"]'),
  );
}

// For a drawer drawn without a dialog primitive: while `active`, the focus
// moves into `container` (which needs a tab index of -1),
// Tab and Shift+Tab wrap inside it, and when it ends the focus goes back to
// where it was before, when that element is still on the page. Dialogs
// opened over the drawer take the focus in their own layer and are left alone.
export function useFocusTrap(container: RefObject<HTMLElement | null>, active: boolean) {
  // What had the focus when the caller first drew: a field that focuses
  // itself as it is drawn has taken it before any effect runs.
  const [opener] = useState(() => (typeof document === 'undefined' ? null : document.activeElement));
  useEffect(() => {
    if (!active) return;
    const now = container.current?.contains(document.activeElement) ? opener : document.activeElement;
    const before = now instanceof HTMLElement ? now : null;
    const drawn = container.current;
    const enter = setTimeout(() => {
      const root = container.current;
      if (!root || root.contains(document.activeElement)) return;
      // The drawer itself, so its name is read first and no control inside
      // acts on a focus it did not ask for (tooltips, tabs that select on focus).
      root.focus({ preventScroll: true });
    });
    const onKey = (event: KeyboardEvent) => {
      const root = container.current;
      if (event.key !== 'Tab' || !root || !root.contains(document.activeElement)) return;
      const items = tabbables(root);
      if (items.length === 0) {
        event.preventDefault();
        return;
      }
      const first = items[0]!;
      const last = items[items.length - 1]!;
      const at = document.activeElement;
      if (event.shiftKey && (at === first || at === root)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && at === last) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(enter);
      document.removeEventListener('keydown', onKey);
      const focusLost = !document.activeElement || document.activeElement === document.body;
      if (before?.isConnected && (focusLost || drawn?.contains(document.activeElement))) {
        before.focus({ preventScroll: true });
      }
    };
  }, [container, active, opener]);
}
