// Which rows of a long list a scrolled viewport shows, so that only those
// are rendered; the rows above and below become two spacers.

export interface RowLayout {
  count: number;
  // Top of row i in pixels; offsetOf(count) is the height of the whole list.
  offsetOf(index: number): number;
  // The row that covers the pixel y (clamped to the list).
  indexAt(y: number): number;
}

export interface RowWindow {
  start: number;
  end: number; // exclusive
  before: number; // pixels above the first rendered row
  after: number; // pixels below the last rendered row
}

export function fixedRows(count: number, rowHeight: number): RowLayout {
  return {
    count,
    offsetOf: (index) => index * rowHeight,
    indexAt: (y) => Math.min(Math.max(0, Math.floor(y / rowHeight)), Math.max(0, count - 1)),
  };
}

// Rows of differing heights, given as a prefix sum built once per input.
export function measuredRows(heights: ArrayLike<number>): RowLayout {
  const count = heights.length;
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) offsets[i + 1] = offsets[i]! + heights[i]!;
  return {
    count,
    offsetOf: (index) => offsets[index]!,
    indexAt: (y) => {
      let lo = 0;
      let hi = Math.max(0, count - 1);
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (offsets[mid]! <= y) lo = mid;
        else hi = mid - 1;
      }
      return lo;
    },
  };
}

export function rowWindow(layout: RowLayout, scrollTop: number, viewportHeight: number, overscan: number): RowWindow {
  const total = layout.offsetOf(layout.count);
  if (layout.count === 0) return { start: 0, end: 0, before: 0, after: 0 };
  const first = layout.indexAt(Math.max(0, scrollTop));
  const last = layout.indexAt(Math.max(0, scrollTop + viewportHeight - 1));
  const start = Math.max(0, first - overscan);
  const end = Math.min(layout.count, last + 1 + overscan);
  const before = layout.offsetOf(start);
  return { start, end, before, after: total - layout.offsetOf(end) };
}
