// Where the toasts go so that they cover no open dialog: the usual place
// (bottom middle, above the status bar) when the stack clears every dialog,
// else above the dialogs, beside them, and last at the first height from the
// top where the stack covers none of their buttons.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type ToastPosition = 'bottom-center' | 'top-center' | 'bottom-right' | 'bottom-left';

export interface ToastPlacement {
  position: ToastPosition;
  // The distance from the window's edges, as the toaster takes it.
  offset: { top?: number; bottom?: number; left?: number; right?: number };
}

export interface ToastStack {
  width: number;
  // The height of the whole stack, every toast shown in full.
  height: number;
}

export const HOME_PLACEMENT: ToastPlacement = { position: 'bottom-center', offset: { bottom: 32 } };
const MARGIN = 16;
const STEP = 8;

const overlaps = (a: Box, b: Box) =>
  a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;

// The rectangle a placement's stack fills in a window of this size.
export function stackBox(placement: ToastPlacement, stack: ToastStack, view: { width: number; height: number }): Box {
  const { position, offset } = placement;
  const top =
    position === 'top-center' ? (offset.top ?? MARGIN) : view.height - (offset.bottom ?? MARGIN) - stack.height;
  const left =
    position === 'bottom-right'
      ? view.width - (offset.right ?? MARGIN) - stack.width
      : position === 'bottom-left'
        ? (offset.left ?? MARGIN)
        : (view.width - stack.width) / 2;
  return { left, top, width: stack.width, height: stack.height };
}

export function toastPlacement(
  dialogs: readonly Box[],
  buttons: readonly Box[],
  stack: ToastStack,
  view: { width: number; height: number },
): ToastPlacement {
  if (dialogs.length === 0) return HOME_PLACEMENT;
  const bottom = HOME_PLACEMENT.offset.bottom;
  const clears = (placement: ToastPlacement, obstacles: readonly Box[]) => {
    const box = stackBox(placement, stack, view);
    if (box.top < 0 || box.left < 0 || box.top + box.height > view.height || box.left + box.width > view.width)
      return false;
    return !obstacles.some((o) => overlaps(box, o));
  };
  const outside: ToastPlacement[] = [
    HOME_PLACEMENT,
    { position: 'top-center', offset: { top: MARGIN } },
    { position: 'bottom-right', offset: { right: MARGIN, bottom } },
    { position: 'bottom-left', offset: { left: MARGIN, bottom } },
  ];
  const clear = outside.find((p) => clears(p, dialogs));
  if (clear) return clear;
  // No room beside the dialogs: as high as the stack covers none of their
  // buttons (over a title, or inside a dialog that fills the window).
  for (let top = MARGIN; top + stack.height <= view.height; top += STEP) {
    const inside: ToastPlacement = { position: 'top-center', offset: { top } };
    if (clears(inside, buttons)) return inside;
  }
  return HOME_PLACEMENT;
}
