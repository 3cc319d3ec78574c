import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LineDiffView } from './components/line-diff-view';
import {
  FULL_DIFF_MAX_CELLS,
  lineDiff,
  lineDiffCounts,
  splitLines,
  usesQuickForm,
  type DiffLine,
} from './lib/line-diff';

afterEach(cleanup);

// A compact picture of a diff: "  a" context, "- a" removed, "+ a" added,
// each with its old and new numbers.
const picture = (lines: DiffLine[]) =>
  lines.map(
    (l) => `${l.oldLine ?? '.'}:${l.newLine ?? '.'} ${{ context: ' ', removed: '-', added: '+' }[l.kind]} ${l.text}`,
  );

const numbered = (count: number, prefix = 'line') => Array.from({ length: count }, (_, i) => `${prefix} ${i + 1}`);

describe('splitLines', () => {
  it.each([
    ['absent', undefined, []],
    ['empty', '', []],
    ['one line', 'a', ['a']],
    ['a trailing line feed leaves an empty last line', 'a\n', ['a', '']],
    ['CRLF becomes LF', 'a\r\nb\r\n', ['a', 'b', '']],
    ['a lone CR stays in the line', 'a\rb', ['a\rb']],
  ])('%s', (_name, text, lines) => {
    expect(splitLines(text)).toEqual(lines);
  });
});

describe('lineDiff', () => {
  it.each<[string, string | undefined, string | undefined, string[]]>([
    ['equal texts', 'a\nb', 'a\nb', ['1:1   a', '2:2   b']],
    ['both absent', undefined, undefined, []],
    ['empty old against three new lines', '', 'x\ny\nz', ['.:1 + x', '.:2 + y', '.:3 + z']],
    ['everything deleted', 'x\ny', undefined, ['1:. - x', '2:. - y']],
    ['only line endings differ', 'a\r\nb\r\n', 'a\nb\n', ['1:1   a', '2:2   b', '3:3   ']],
    ['inserted in the middle', 'a\nc', 'a\nb\nc', ['1:1   a', '.:2 + b', '2:3   c']],
    ['deleted in the middle', 'a\nb\nc', 'a\nc', ['1:1   a', '2:. - b', '3:2   c']],
    ['changed line: removed before added', 'a\nb\nc', 'a\nB\nc', ['1:1   a', '2:. - b', '.:2 + B', '3:3   c']],
    ['tie between two orders prefers removal first', 'x\ny', 'y\nx', ['1:. - x', '2:1   y', '.:2 + x']],
    ['repeated lines keep the first match', 'a', 'a\na', ['1:1   a', '.:2 + a']],
    ['nothing in common', 'a\nb', 'c', ['1:. - a', '2:. - b', '.:1 + c']],
  ])('%s', (_name, oldText, newText, expected) => {
    expect(picture(lineDiff(oldText, newText).lines)).toEqual(expected);
  });

  it.each([
    ['equal', 'a\nb', 'a\nb', { added: 0, removed: 0, changed: 0, hasChanges: false }],
    ['one changed and one added', 'a\nb', 'A\nb\nc', { added: 2, removed: 1, changed: 1, hasChanges: true }],
    ['only removed', 'a\nb', '', { added: 0, removed: 2, changed: 0, hasChanges: true }],
  ])('counts: %s', (_name, oldText, newText, counts) => {
    const { added, removed, changed, hasChanges } = lineDiff(oldText, newText);
    expect({ added, removed, changed, hasChanges }).toEqual(counts);
  });

  it('a changed fifth line of ten is one removed then one added line, numbered 5', () => {
    const before = numbered(10);
    const after = [...before];
    after[4] = 'changed';
    const diff = lineDiff(before.join('\n'), after.join('\n'));
    expect(diff.lines.filter((l) => l.kind !== 'context')).toEqual([
      { kind: 'removed', oldLine: 5, text: 'line 5' },
      { kind: 'added', newLine: 5, text: 'changed' },
    ]);
    expect(diff.changed).toBe(1);
    expect(diff.lines).toHaveLength(11);
  });
});

describe('lineDiffCounts', () => {
  it.each([
    ['no change', 'a\nb\nc', 'a\nb\nc'],
    ['one changed line', 'a\nb\nc', 'a\nB\nc'],
    ['an added empty line', 'a\nb', 'a\n\nb'],
    ['a trailing line feed', 'a\nb', 'a\nb\n'],
    ['lines removed at the head', 'x\ny\na\nb', 'a\nb'],
    ['CRLF against LF', 'a\r\nb', 'a\nb'],
    ['a moved block', 'a\nb\nc\nd', 'c\nd\na\nb'],
    ['everything new', 'a', ''],
  ])('agree with lineDiff: %s', (_case, oldText, newText) => {
    const { lines: _lines, ...expected } = lineDiff(oldText, newText);
    expect(lineDiffCounts(splitLines(oldText), splitLines(newText))).toEqual(expected);
  });

  // Two thousand lines take the quick form in a full diff.
  const big = numbered(2_000);
  const edit = (lines: string[], at: number, remove: number, ...insert: string[]) => {
    const copy = [...lines];
    copy.splice(at, remove, ...insert);
    return copy;
  };
  it.each<[string, string[], string[], { added: number; removed: number; changed: number }]>([
    [
      'small: two lines removed, two added elsewhere',
      ['a', 'b', 'c', 'd', 'e'],
      ['a', 'd', 'e', 'x', 'y'],
      { added: 2, removed: 2, changed: 0 },
    ],
    [
      'small: two lines changed in place',
      ['a', 'b', 'c', 'd'],
      ['a', 'B', 'C', 'd'],
      { added: 2, removed: 2, changed: 2 },
    ],
    ['small: three lines become one', ['a', 'b', 'c', 'd', 'e'], ['a', 'X', 'e'], { added: 1, removed: 3, changed: 1 }],
    [
      'large: two lines removed near the head, two added near the tail',
      big,
      edit(edit(big, 1_990, 0, 'x', 'y'), 10, 2),
      { added: 2, removed: 2, changed: 0 },
    ],
    [
      'large: one line changed near the head and one near the tail',
      big,
      edit(edit(big, 1_990, 1, 'X'), 10, 1, 'Y'),
      { added: 2, removed: 2, changed: 2 },
    ],
    [
      'large: every line rewritten pairs nothing',
      big,
      numbered(2_000, 'other'),
      { added: 2_000, removed: 2_000, changed: 0 },
    ],
  ])('pair only lines changed where they stood: %s', (_case, before, after, expected) => {
    expect(lineDiffCounts(before, after)).toEqual({ ...expected, hasChanges: true });
  });

  it('count one edit exactly where the full diff would take the quick form', () => {
    const before = Array.from({ length: 2_000 }, (_, i) => `line ${i}`);
    const after = [...before];
    after[1_000] = 'edited';
    expect(usesQuickForm(before.length, after.length)).toBe(true);
    expect(lineDiffCounts(before, after)).toEqual({ added: 1, removed: 1, changed: 1, hasChanges: true });
  });
});

describe('the quick form for large inputs', () => {
  it.each([
    [1000, 1000, false],
    [1001, 999, false],
    [1001, 1000, true],
    [1, FULL_DIFF_MAX_CELLS, false],
    [1, FULL_DIFF_MAX_CELLS + 1, true],
  ])('%i by %i lines: quick form %s', (r, n, quick) => {
    expect(usesQuickForm(r, n)).toBe(quick);
  });

  it('reports everything between head and tail as removed then added, common middle lines included', () => {
    const before = ['old a', 'shared', 'old b', ...numbered(998, 'old')];
    const after = ['new a', 'shared', 'new b', ...numbered(997, 'new')];
    expect([before.length, after.length]).toEqual([1001, 1000]);
    const diff = lineDiff(before.join('\n'), after.join('\n'));
    expect(diff.lines.map((l) => l.kind)).toEqual([...Array(1001).fill('removed'), ...Array(1000).fill('added')]);
    expect(diff.lines[1001]).toEqual({ kind: 'added', newLine: 1, text: 'new a' });
    // The table form, one line short of the limit, keeps the shared line.
    const small = lineDiff(before.slice(0, 1000).join('\n'), after.join('\n'));
    expect(small.lines.filter((l) => l.kind === 'context')).toEqual([
      { kind: 'context', oldLine: 2, newLine: 2, text: 'shared' },
    ]);
  });

  it('numbers the common tail on both sides', () => {
    const before = [...numbered(1100, 'old'), 'tail a', 'tail b'];
    const after = [...numbered(1000, 'new'), 'tail a', 'tail b'];
    const diff = lineDiff(before.join('\n'), after.join('\n'));
    expect(diff.lines.slice(-2)).toEqual([
      { kind: 'context', oldLine: 1101, newLine: 1001, text: 'tail a' },
      { kind: 'context', oldLine: 1102, newLine: 1002, text: 'tail b' },
    ]);
    expect(diff.removed).toBe(1100);
    expect(diff.added).toBe(1000);
  });

  it('head and tail do not overlap when the new text repeats the old one', () => {
    const before = [...numbered(1001), 'x'];
    const after = [...before, 'x'];
    expect(usesQuickForm(before.length, after.length)).toBe(true);
    const diff = lineDiff(before.join('\n'), after.join('\n'));
    expect(diff.lines).toHaveLength(1003);
    expect(diff.lines.filter((l) => l.kind !== 'context')).toEqual([{ kind: 'added', newLine: 1003, text: 'x' }]);
    expect(diff.lines.at(-2)).toEqual({ kind: 'context', oldLine: 1002, newLine: 1002, text: 'x' });
  });
});

describe('LineDiffView', () => {
  it('shows the no-changes panel for equal texts', () => {
    render(<LineDiffView diff={lineDiff('a\nb', 'a\nb')} />);
    expect(screen.getByTestId('inspector-resource-editor-diff').textContent).toBe(
      'No changes against the live manifest.',
    );
  });

  it('draws numbers, markers and a blank for an empty line', () => {
    render(<LineDiffView diff={lineDiff('a\n\nb', 'a\n\nc')} />);
    const rows = screen.getAllByTestId('line-diff-row');
    expect(rows.map((row) => [row.dataset.kind, row.textContent])).toEqual([
      ['context', '11 a'],
      ['context', '22  '],
      ['removed', '3-b'],
      ['added', '3+c'],
    ]);
  });

  it('renders only the rows in view of a long diff and follows scrolling', () => {
    const diff = lineDiff('', numbered(20_000).join('\n'));
    render(<LineDiffView diff={diff} />);
    const panel = screen.getByTestId('inspector-resource-editor-diff');
    const first = screen.getAllByTestId('line-diff-row');
    expect(first.length).toBeLessThan(100);
    expect(first[0]!.textContent).toBe('1+line 1');

    Object.defineProperty(panel, 'clientHeight', { value: 400, configurable: true });
    panel.scrollTop = 10_000 * 20;
    fireEvent.scroll(panel);
    const rows = screen.getAllByTestId('line-diff-row');
    expect(rows.length).toBeLessThan(60);
    expect(rows.map((row) => row.textContent)).toContain('10001+line 10001');
  });
});
