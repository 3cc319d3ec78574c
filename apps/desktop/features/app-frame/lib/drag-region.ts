import type { MouseEvent } from 'react';
import { windowControls } from '@/lib/ipc/desktop-bridge';

const INTERACTIVE =
  'button, a, input, select, textarea, [role="button"], [role="combobox"], [role="menu"], [contenteditable]';

// A press on the bar itself moves the window; one on a control inside it is the control's.
export function startsWindowDrag(target: EventTarget | null, region: Element): boolean {
  if (!(target instanceof Element) || !region.contains(target)) return false;
  const control = target.closest(INTERACTIVE);
  return !control || !region.contains(control);
}

// Handlers that make an element the window's drag region in the desktop
// program: drag moves the window, a double click toggles maximize.
export const dragRegionHandlers = {
  onMouseDown(event: MouseEvent<HTMLElement>) {
    const controls = windowControls();
    if (!controls || event.button !== 0 || event.detail > 1) return;
    if (startsWindowDrag(event.target, event.currentTarget)) void controls.startDragging();
  },
  onDoubleClick(event: MouseEvent<HTMLElement>) {
    const controls = windowControls();
    if (controls && startsWindowDrag(event.target, event.currentTarget)) void controls.toggleMaximize();
  },
};
