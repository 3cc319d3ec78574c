// Which columns of a list table fit its width, and how wide each may draw.
// Columns give way by priority (the highest number first, the rightmost of
// equals first) until those left fit; a column without a priority never gives
// way. A column with a width draws at most that wide; the others share what is
// left equally above their minimum, so no row needs a sideways scroll. A
// column that declares none of priority, width and minimum is never bounded
// (it may hold a menu drawn inside it).

export interface FitColumn {
  id: string;
  // Absent: always shown.
  priority?: number;
  // The most the content takes, in px; absent: the column shares the rest.
  width?: number;
  // The least a sharing column takes; FLEX_MIN_PX when absent.
  minWidth?: number;
}

export interface ColumnFit {
  hidden: ReadonlySet<string>;
  // The most each shown column's content may take, in px.
  widths: ReadonlyMap<string, number>;
}

export const FLEX_MIN_PX = 96;

// The namespace column tells rows apart while rows of several namespaces
// may show: then it never gives way and shares the room left with the name,
// so a long namespace is not cut where two differ only at the end. While all
// rows share one namespace it says nothing a row needs and goes first.
export const NAMESPACE_COLUMN_PX = 130;
export const namespaceColumnFit = (severalNamespaces: boolean): Pick<FitColumn, 'priority' | 'width' | 'minWidth'> =>
  severalNamespaces ? { minWidth: NAMESPACE_COLUMN_PX } : { priority: 9, width: NAMESPACE_COLUMN_PX };
// Each cell's padding on both sides (px-3).
export const CELL_PADDING_PX = 24;

const least = (c: FitColumn) => c.width ?? c.minWidth ?? FLEX_MIN_PX;
const need = (c: FitColumn) => least(c) + CELL_PADDING_PX;

// `available` is the width in px the columns may take; 0 or less means not
// laid out yet, which hides nothing and bounds nothing.
export function fitColumns(columns: readonly FitColumn[], available: number): ColumnFit {
  if (!(available > 0)) return { hidden: new Set(), widths: new Map() };
  const hidden = new Set<string>();
  let total = columns.reduce((sum, c) => sum + need(c), 0);
  const givers = columns
    .map((c, index) => ({ c, index }))
    .filter(({ c }) => c.priority !== undefined)
    .sort((a, b) => b.c.priority! - a.c.priority! || b.index - a.index);
  for (const { c } of givers) {
    if (total <= available) break;
    hidden.add(c.id);
    total -= need(c);
  }
  const shown = columns.filter((c) => !hidden.has(c.id));
  const sharing = shown.filter((c) => c.width === undefined).length;
  const extra = sharing === 0 ? 0 : Math.max(0, Math.floor((available - total) / sharing));
  const bounded = shown.filter((c) => c.width !== undefined || c.minWidth !== undefined || c.priority !== undefined);
  const widths = new Map(bounded.map((c) => [c.id, c.width ?? least(c) + extra]));
  return { hidden, widths };
}
