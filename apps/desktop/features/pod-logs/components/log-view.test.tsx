import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { filterLines } from '../lib/log-lines';
import { LogView } from './log-view';

const log = (from: number, to: number) =>
  filterLines(
    Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}`),
    '',
  );

const shownRows = () => screen.getAllByTestId('log-line').map((row) => row.textContent);

afterEach(cleanup);

describe('the followed log view', () => {
  // Rows are reused by their place in the window: each must show its new line after a batch moves the window.
  it.each([
    ['a batch appended', log(1, 300), log(1, 420)],
    ['the log trimmed to its tail', log(1, 300), log(201, 450)],
    ['a batch shorter than the window', log(1, 300), log(1, 303)],
  ])('shows the newest lines with their numbers after %s', (_name, before, after) => {
    const view = render(<LogView lines={before} wrap showLineNumbers stickToBottom bottomRequest={0} />);
    view.rerender(<LogView lines={after} wrap showLineNumbers stickToBottom bottomRequest={0} />);
    const rows = shownRows();
    const last = after.length;
    expect(rows.at(-1)).toBe(`${last}${after[last - 1]!.text}`);
    // The rows are consecutive lines up to the newest one.
    const first = last - rows.length + 1;
    expect(rows).toEqual(after.slice(first - 1).map((line, k) => `${first + k}${line.text}`));
  });
});
