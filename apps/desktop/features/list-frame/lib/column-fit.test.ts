import { describe, expect, it } from 'vitest';
import { CELL_PADDING_PX as P, FLEX_MIN_PX, fitColumns, type FitColumn } from './column-fit';

const pods: FitColumn[] = [
  { id: 'name', minWidth: 160 },
  { id: 'namespace', priority: 4, width: 120 },
  { id: 'status', width: 120 },
  { id: 'node', priority: 5, width: 120 },
  { id: 'cpu', priority: 3, width: 50 },
  { id: 'memory', priority: 3, width: 50 },
  { id: 'age', priority: 1, width: 50 },
  { id: 'actions', width: 28 },
];
// Every column's least width with its padding.
const all = 160 + 120 + 120 + 120 + 50 + 50 + 50 + 28 + 8 * P;

describe('fitColumns', () => {
  it.each([
    { what: 'not laid out: nothing hides', available: 0, hidden: [] },
    { what: 'room for all', available: all, hidden: [] },
    { what: 'one px short: the highest priority goes', available: all - 1, hidden: ['node'] },
    {
      what: 'equal priorities: the rightmost goes first',
      available: all - 120 - P - 120 - P - 1,
      hidden: ['node', 'namespace', 'memory'],
    },
    {
      what: 'no room: every column with a priority goes',
      available: 10,
      hidden: ['node', 'namespace', 'memory', 'cpu', 'age'],
    },
  ])('$what', ({ available, hidden }) => {
    expect([...fitColumns(pods, available).hidden]).toEqual(hidden);
  });

  it('bounds nothing before the table is laid out', () => {
    expect(fitColumns(pods, 0).widths.size).toBe(0);
  });

  it('gives the room left to the sharing columns, equally above their minimum, and never more than there is', () => {
    const columns: FitColumn[] = [
      { id: 'name', minWidth: 160 },
      { id: 'selector', priority: 2 },
      { id: 'age', width: 50 },
    ];
    const available = 160 + FLEX_MIN_PX + 50 + 3 * P + 101;
    const { widths } = fitColumns(columns, available);
    expect(widths.get('name')).toBe(160 + 50);
    expect(widths.get('selector')).toBe(FLEX_MIN_PX + 50);
    expect(widths.get('age')).toBe(50);
    const drawn = [...widths.values()].reduce((sum, w) => sum + w + P, 0);
    expect(drawn).toBeLessThanOrEqual(available);
  });

  it('leaves a column that declares nothing unbounded, though it counts in the fit', () => {
    const columns: FitColumn[] = [{ id: 'name', minWidth: 160 }, { id: 'menu' }, { id: 'age', priority: 1, width: 50 }];
    const { hidden, widths } = fitColumns(columns, 160 + FLEX_MIN_PX + 2 * P);
    expect([...hidden]).toEqual(['age']);
    expect([...widths.keys()]).toEqual(['name']);
  });

  it('keeps the shown columns bounded by their width once others hide', () => {
    const { hidden, widths } = fitColumns(pods, 500);
    for (const c of pods) expect(widths.has(c.id)).toBe(!hidden.has(c.id));
    expect(widths.get('status')).toBe(120);
  });
});
