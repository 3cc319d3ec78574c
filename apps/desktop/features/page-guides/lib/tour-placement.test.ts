import { describe, expect, it } from 'vitest';
import { cardBox, highlightBox, isVisibleBox } from './tour-placement';

const view = { width: 1280, height: 800 };

describe('tour placement', () => {
  it.each([
    ['below a target with room under it', { top: 100, left: 400, width: 200, height: 40 }, { top: 154, left: 310 }],
    ['above a target near the bottom', { top: 700, left: 400, width: 200, height: 40 }, { top: 426, left: 310 }],
    ['inside the right edge', { top: 100, left: 1200, width: 70, height: 20 }, { top: 134, left: 886 }],
    ['inside the left edge', { top: 100, left: 0, width: 40, height: 20 }, { top: 134, left: 14 }],
    [
      'as low as fits when neither side has room',
      { top: 20, left: 400, width: 200, height: 760 },
      { top: 526, left: 310 },
    ],
  ])('puts the card %s', (_, target, expected) => {
    expect(cardBox(target, view, 260)).toMatchObject({ ...expected, width: 380, height: 260 });
  });

  it('centres the card without a target and narrows it in a small window', () => {
    expect(cardBox(null, view, 260)).toEqual({ top: 270, left: 450, width: 380, height: 260 });
    expect(cardBox(null, { width: 300, height: 200 }, 260)).toEqual({ top: 14, left: 14, width: 272, height: 172 });
  });

  it('frames the target 6 pixels wider on every side, never past the top or left edge', () => {
    expect(highlightBox({ top: 100, left: 50, width: 10, height: 10 })).toEqual({
      top: 94,
      left: 44,
      width: 22,
      height: 22,
    });
    expect(highlightBox({ top: 2, left: 0, width: 10, height: 10 })).toEqual({
      top: 0,
      left: 0,
      width: 16,
      height: 18,
    });
  });

  it.each([
    [null, false],
    [{ top: 0, left: 0, width: 0, height: 10 }, false],
    [{ top: 0, left: 0, width: 10, height: 0 }, false],
    [{ top: 0, left: 0, width: 1, height: 1 }, true],
  ])('counts %o as visible: %s', (box, visible) => {
    expect(isVisibleBox(box)).toBe(visible);
  });
});
