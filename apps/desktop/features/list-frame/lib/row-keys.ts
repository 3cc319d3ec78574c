// The keyboard of a table whose rows take the focus: one tab stop for the
// whole table, the arrow keys move between rows and, across a row, between
// the controls in its cells.

export type RowKeyAction =
  | { kind: 'move'; by: number }
  | { kind: 'first' }
  | { kind: 'last' }
  | { kind: 'open' }
  | { kind: 'toggle' }
  | { kind: 'menu' }
  // Across the controls of the focused row (or header): +1 or -1.
  | { kind: 'across'; by: 1 | -1 }
  // From a control back to its row.
  | { kind: 'row' };

export const PAGE_STEP = 10;

export interface KeyPress {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

export const isMenuKey = (e: KeyPress) => e.key === 'ContextMenu' || (e.shiftKey === true && e.key === 'F10');

// What a key press asks for; `onRow` tells whether the focus is on the row
// itself rather than on a control inside it. Keys a control handles itself
// (Enter and Space on a button, typing) give null there.
export function rowKeyAction(e: KeyPress, onRow: boolean): RowKeyAction | null {
  if (e.altKey || e.metaKey) return null;
  if (isMenuKey(e)) return { kind: 'menu' };
  if (e.shiftKey) return null;
  switch (e.key) {
    case 'ArrowDown':
      return { kind: 'move', by: 1 };
    case 'ArrowUp':
      return { kind: 'move', by: -1 };
    case 'PageDown':
      return { kind: 'move', by: PAGE_STEP };
    case 'PageUp':
      return { kind: 'move', by: -PAGE_STEP };
    case 'ArrowRight':
      return { kind: 'across', by: 1 };
    case 'ArrowLeft':
      return { kind: 'across', by: -1 };
  }
  if (!onRow) return e.key === 'Escape' && !e.ctrlKey ? { kind: 'row' } : null;
  switch (e.key) {
    case 'Home':
      return { kind: 'first' };
    case 'End':
      return { kind: 'last' };
    case 'Enter':
      return e.ctrlKey ? null : { kind: 'open' };
    case ' ':
      return e.ctrlKey ? null : { kind: 'toggle' };
  }
  return null;
}

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';

const shown = (el: HTMLElement) => {
  const style = getComputedStyle(el);
  return style.display !== 'none' && style.visibility !== 'hidden';
};

// The controls of a row or header in document order, the row itself left
// out; disabled and hidden ones cannot take the focus.
export function rowControls(row: Element): HTMLElement[] {
  return [...row.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) =>
      el !== row &&
      !(el as HTMLButtonElement).disabled &&
      !el.closest('[role="menu"], [aria-hidden="true"], [hidden]') &&
      shown(el),
  );
}

// Keeps the controls inside `root`'s rows out of the tab order, also those
// drawn later (rows that scroll into view, marks that swap a button), so the
// table is one tab stop. They still take the focus from the arrow keys.
export function keepControlsOutOfTabOrder(root: Element, rowSelector: string): () => void {
  const stripOne = (el: HTMLElement) => {
    if (el.tabIndex >= 0 && !el.matches(rowSelector) && el.closest(rowSelector)) el.tabIndex = -1;
  };
  const strip = (scope: Element) => {
    if (scope instanceof HTMLElement && scope.matches(FOCUSABLE)) stripOne(scope);
    for (const el of scope.querySelectorAll<HTMLElement>(FOCUSABLE)) stripOne(el);
  };
  strip(root);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) if (node instanceof Element) strip(node);
    }
  });
  observer.observe(root, { childList: true, subtree: true });
  return () => observer.disconnect();
}
