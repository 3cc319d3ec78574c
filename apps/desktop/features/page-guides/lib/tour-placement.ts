// Where the tour's highlight and card go, from the target's box and the
// window size. Pure, so the rules can be checked without a browser.

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

export const EDGE = 14;
export const HIGHLIGHT_PAD = 6;
export const CARD_WIDTH = 380;
export const INITIAL_CARD_HEIGHT = 260;

export const isVisibleBox = (box: Box | null): box is Box => !!box && box.width > 0 && box.height > 0;

export function highlightBox(target: Box): Box {
  const top = Math.max(0, target.top - HIGHLIGHT_PAD);
  const left = Math.max(0, target.left - HIGHLIGHT_PAD);
  return {
    top,
    left,
    width: target.left + target.width + HIGHLIGHT_PAD - left,
    height: target.top + target.height + HIGHLIGHT_PAD - top,
  };
}

export function cardBox(target: Box | null, view: { width: number; height: number }, measuredHeight: number): Box {
  const width = Math.min(CARD_WIDTH, view.width - 2 * EDGE);
  const height = Math.min(measuredHeight, view.height - 2 * EDGE);
  if (!target) {
    return {
      width,
      height,
      left: Math.max(EDGE, (view.width - width) / 2),
      top: Math.max(EDGE, (view.height - height) / 2),
    };
  }
  const centred = target.left + target.width / 2 - width / 2;
  const left = Math.min(Math.max(EDGE, centred), view.width - width - EDGE);
  const below = target.top + target.height + EDGE;
  const above = target.top - EDGE - height;
  let top: number;
  if (below + height <= view.height - EDGE) top = below;
  else if (above >= EDGE) top = above;
  else top = Math.max(EDGE, view.height - height - EDGE);
  return { width, height, left, top };
}
