import { describe, expect, it } from 'vitest';
import { fixedRows, measuredRows, rowWindow } from './row-window';

describe('rowWindow', () => {
  it.each([
    ['top of a fixed list', fixedRows(1000, 20), 0, 100, 2, { start: 0, end: 7, before: 0, after: 19860 }],
    [
      'scrolled into a fixed list',
      fixedRows(1000, 20),
      2010,
      100,
      2,
      { start: 98, end: 108, before: 1960, after: 17840 },
    ],
    ['end of a fixed list', fixedRows(10, 20), 150, 100, 2, { start: 5, end: 10, before: 100, after: 0 }],
    ['empty list', fixedRows(0, 20), 0, 100, 2, { start: 0, end: 0, before: 0, after: 0 }],
    ['measured rows', measuredRows([20, 60, 20, 20, 40]), 70, 30, 0, { start: 1, end: 3, before: 20, after: 60 }],
    ['measured rows past the end', measuredRows([20, 20]), 500, 30, 1, { start: 0, end: 2, before: 0, after: 0 }],
  ])('%s', (_name, layout, scrollTop, height, overscan, expected) => {
    expect(rowWindow(layout, scrollTop, height, overscan)).toEqual(expected);
  });
});
