import { describe, expect, it } from 'vitest';
import { type Box, HOME_PLACEMENT, stackBox, toastPlacement } from './toast-placement';

const view = { width: 1024, height: 768 };
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });
const overlaps = (a: Box, b: Box) =>
  a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;

// A dialog in the middle of the window with its buttons along its bottom edge and a close button at its top.
function dialog(left: number, top: number, width: number, height: number) {
  return {
    frame: box(left, top, width, height),
    buttons: [box(left + width - 40, top + 16, 24, 24), box(left + width - 180, top + height - 50, 160, 32)],
  };
}

describe('toastPlacement', () => {
  it.each([
    ['no dialog', [], { width: 356, height: 120 }, 'bottom-center'],
    // Room below a short dialog: the usual place.
    ['a short dialog', [dialog(312, 150, 400, 260)], { width: 356, height: 120 }, 'bottom-center'],
    // A tall stack that reaches the dialog from below fits above it.
    ['a dialog low in the window', [dialog(312, 380, 400, 260)], { width: 356, height: 200 }, 'top-center'],
    // A narrow dialog on the left leaves the right side free.
    ['a narrow dialog on the left', [dialog(40, 60, 420, 660)], { width: 356, height: 200 }, 'bottom-right'],
    ['a narrow dialog on the right', [dialog(560, 60, 420, 660)], { width: 356, height: 200 }, 'bottom-left'],
    // The scale dialog at 1024 px with two long refusals: no band is free.
    ['a middle dialog and a tall stack', [dialog(232, 202, 560, 364)], { width: 356, height: 270 }, 'top-center'],
    ['a dialog filling the window', [dialog(26, 30, 972, 706)], { width: 356, height: 140 }, 'top-center'],
  ])('with %s the stack covers no button of the dialog', (_, dialogs, stack, position) => {
    const placement = toastPlacement(
      dialogs.map((d) => d.frame),
      dialogs.flatMap((d) => d.buttons),
      stack,
      view,
    );
    expect(placement.position).toBe(position);
    const placed = stackBox(placement, stack, view);
    for (const button of dialogs.flatMap((d) => d.buttons)) expect(overlaps(placed, button)).toBe(false);
    expect(placed.top).toBeGreaterThanOrEqual(0);
    expect(placed.top + placed.height).toBeLessThanOrEqual(view.height);
  });

  it('clears the whole dialog when a band beside it has room', () => {
    const d = dialog(312, 380, 400, 260);
    const stack = { width: 356, height: 200 };
    const placed = stackBox(toastPlacement([d.frame], d.buttons, stack, view), stack, view);
    expect(overlaps(placed, d.frame)).toBe(false);
  });

  it('stays home when no height in the window clears the buttons', () => {
    const buttons = Array.from({ length: 24 }, (_, i) => box(300, i * 32, 400, 30));
    expect(toastPlacement([box(0, 0, 1024, 768)], buttons, { width: 356, height: 100 }, view)).toEqual(HOME_PLACEMENT);
  });
});
