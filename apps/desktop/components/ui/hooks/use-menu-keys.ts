'use client';

import { type KeyboardEvent, type RefObject, useEffect } from 'react';

// The enabled items of a menu, in order.
export function menuItems(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>('[role^="menuitem"]')].filter(
    (item) => !(item as HTMLButtonElement).disabled && item.getAttribute('aria-disabled') !== 'true',
  );
}

// Where a key moves the focus among `count` items from `at` (-1: none), or
// null for a key the menu leaves alone. Up and down wrap at the ends.
export function menuStep(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return at < 0 ? 0 : (at + 1) % count;
    case 'ArrowUp':
      return at < 0 ? count - 1 : (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
  }
  return null;
}

// The keyboard of an open menu: its first item takes the focus when it
// opens; the arrow keys, Home and End move between items; Escape closes it
// and gives the focus back to its trigger; Tab closes it. Returns the key
// handler for the menu element.
export function useMenuKeys(
  menu: RefObject<HTMLElement | null>,
  onClose: () => void,
  returnFocus?: () => HTMLElement | null | undefined,
) {
  useEffect(() => {
    // On the next tick: the menu is drawn by then, and the press that opened it is over.
    const timer = setTimeout(() => {
      const root = menu.current;
      if (root && !root.contains(document.activeElement)) menuItems(root)[0]?.focus();
    });
    return () => clearTimeout(timer);
  }, [menu]);

  return (event: KeyboardEvent) => {
    const root = menu.current;
    if (!root) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      returnFocus?.()?.focus();
      return;
    }
    if (event.key === 'Tab') {
      onClose();
      return;
    }
    const items = menuItems(root);
    const at = items.findIndex((item) => item === document.activeElement);
    const next = menuStep(event.key, at, items.length);
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    items[next]!.focus();
  };
}
