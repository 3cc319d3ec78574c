import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorView } from '@codemirror/view';
import {
  CodeEditor,
  READ_PAUSE_MS,
  changedSpan,
  codeEditorText,
  placeCodeEditorCursor,
  setCodeEditorText,
  type CodeEditorHandle,
} from './code-editor';

const root = () => screen.getByTestId('editor');
const content = () => screen.getByLabelText('Manifest');
const edit = (text: string) => act(() => setCodeEditorText(root(), text));
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function mount(value: string, readOnly = false) {
  const onChange = vi.fn();
  const onEdit = vi.fn();
  const handle = createRef<CodeEditorHandle>();
  const editor = (next: string, nextReadOnly: boolean) => (
    <CodeEditor
      ref={handle}
      value={next}
      onChange={onChange}
      onEdit={onEdit}
      readOnly={nextReadOnly}
      aria-label="Manifest"
      data-testid="editor"
    />
  );
  const view = render(editor(value, readOnly));
  const rerender = (next: string, nextReadOnly = readOnly) => view.rerender(editor(next, nextReadOnly));
  return { onChange, onEdit, handle, rerender };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('reporting edits', () => {
  it('announces an edit at once and reads the text out only once typing has paused', () => {
    const { onChange, onEdit } = mount('a');
    edit('ab');
    expect(onEdit).toHaveBeenCalledTimes(1);
    wait(READ_PAUSE_MS / 2);
    edit('abc');
    wait(READ_PAUSE_MS - 1);
    // Still within the pause after the last keystroke.
    expect(onChange).not.toHaveBeenCalled();
    wait(1);
    expect(onChange.mock.calls).toEqual([['abc']]);
    expect(onEdit).toHaveBeenCalledTimes(1);
  });

  it('announces the first edit after each read-out', () => {
    const { onChange, onEdit } = mount('a');
    edit('ab');
    wait(READ_PAUSE_MS);
    edit('abc');
    wait(READ_PAUSE_MS);
    expect(onEdit).toHaveBeenCalledTimes(2);
    expect(onChange.mock.calls).toEqual([['ab'], ['abc']]);
  });

  it('reports the rest of a burst when the editor loses focus', () => {
    const { onChange } = mount('a');
    edit('ab');
    edit('abc');
    fireEvent.blur(content());
    expect(onChange.mock.calls).toEqual([['abc']]);
    wait(READ_PAUSE_MS);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('hands the latest text to a flush, reporting it only when it was unread', () => {
    const { onChange, handle } = mount('a');
    expect(handle.current!.flush()).toBe('a');
    edit('ab');
    expect(handle.current!.flush()).toBe('ab');
    expect(handle.current!.flush()).toBe('ab');
    wait(READ_PAUSE_MS);
    expect(onChange.mock.calls).toEqual([['ab']]);
  });

  it('writes a value from outside in without reporting it as an edit', () => {
    const { onChange, onEdit, rerender } = mount('live');
    rerender('reset');
    expect(codeEditorText(root())).toBe('reset');
    wait(READ_PAUSE_MS);
    expect(onChange).not.toHaveBeenCalled();
    expect(onEdit).not.toHaveBeenCalled();
  });

  it('drops an unread edit that a value from outside replaced', () => {
    const { onChange, handle, rerender } = mount('live');
    edit('live!');
    rerender('applied');
    wait(READ_PAUSE_MS);
    expect(onChange).not.toHaveBeenCalled();
    expect(handle.current!.flush()).toBe('applied');
  });

  it('keeps an edit the owner has echoed back', () => {
    const { onChange, rerender } = mount('a');
    edit('ab');
    wait(READ_PAUSE_MS);
    rerender('ab');
    edit('abc');
    wait(READ_PAUSE_MS);
    expect(codeEditorText(root())).toBe('abc');
    expect(onChange.mock.calls).toEqual([['ab'], ['abc']]);
  });
});

describe('line breaks', () => {
  // An edit at editor positions, where every line break counts one.
  const editAt = (from: number, to: number, insert: string) =>
    act(() => {
      EditorView.findFromDOM(root())!.dispatch({ changes: { from, to, insert }, userEvent: 'input' });
    });

  it.each<[string, string, Array<[number, number, string]>, string]>([
    ['CRLF kept around a typed word', 'a: 1\r\nb: 2\r\nc: 3\r\n', [[8, 8, 'x']], 'a: 1\r\nb: x2\r\nc: 3\r\n'],
    ['a lone CR kept', 'one\rtwo\rthree', [[4, 7, 'TWO']], 'one\rTWO\rthree'],
    ['mixed breaks each kept', 'a\r\nb\nc\rd', [[6, 7, 'D']], 'a\r\nb\nc\rD'],
    ['a typed break takes the first kind', 'a\r\nb', [[1, 1, '\nz']], 'a\r\nz\r\nb'],
    ['a removed CRLF goes whole', 'a\r\nb\r\nc', [[1, 2, '']], 'ab\r\nc'],
    [
      'edits in two places',
      'a\r\nb\r\nc\r\nd',
      [
        [0, 1, 'A'],
        [6, 7, 'D'],
      ],
      'A\r\nb\r\nc\r\nD',
    ],
  ])('%s', (_case, value, edits, expected) => {
    const { onChange } = mount(value);
    for (const [from, to, insert] of edits) editAt(from, to, insert);
    wait(READ_PAUSE_MS);
    expect(onChange.mock.calls).toEqual([[expected]]);
  });

  it('carries later edits over to the text last read out', () => {
    const { onChange } = mount('a\r\nb');
    editAt(0, 1, 'x');
    wait(READ_PAUSE_MS);
    editAt(2, 3, 'y');
    wait(READ_PAUSE_MS);
    expect(onChange.mock.calls).toEqual([['x\r\nb'], ['x\r\ny']]);
  });

  it('edits a value written in from outside against that value', () => {
    const { onChange, rerender } = mount('old');
    rerender('p\r\nq');
    editAt(3, 3, '!');
    wait(READ_PAUSE_MS);
    expect(onChange.mock.calls).toEqual([['p\r\nq!']]);
  });
});

it('is not editable while read-only, and editable again after', () => {
  const { rerender } = mount('secret', true);
  expect(content().getAttribute('contenteditable')).toBe('false');
  rerender('secret', false);
  expect(content().getAttribute('contenteditable')).toBe('true');
  expect(content().getAttribute('spellcheck')).toBe('false');
});

describe('values written in from outside', () => {
  it.each([
    ['the same text', 'abc', 'abc', { from: 3, to: 3, insert: '' }],
    ['one line changed', 'a: 1\nb: 2\n', 'a: 1\nb: 3\n', { from: 8, to: 9, insert: '3' }],
    ['text added at the end', 'ab', 'abcd', { from: 2, to: 2, insert: 'cd' }],
    ['text taken from the start', 'xxab', 'ab', { from: 0, to: 2, insert: '' }],
    ['repeated letters', 'aaa', 'aa', { from: 2, to: 3, insert: '' }],
    ['everything new', 'abc', 'xyz', { from: 0, to: 3, insert: 'xyz' }],
    ['from empty', '', 'abc', { from: 0, to: 0, insert: 'abc' }],
  ])('%s replaces only what differs', (_case, before, after, span) => {
    expect(changedSpan(before, after)).toEqual(span);
    expect(before.slice(0, span.from) + span.insert + before.slice(span.to)).toBe(after);
  });

  it('keeps the cursor when a value comes in again or changes elsewhere', () => {
    const { rerender } = mount('first line\nsecond line\n');
    act(() => placeCodeEditorCursor(root(), 13));
    const cursor = () => EditorView.findFromDOM(root())!.state.selection.main.head;
    rerender('first line\nsecond line\n\n');
    expect(cursor()).toBe(13);
    rerender('FIRST line\nsecond line\n\n');
    expect(cursor()).toBe(13);
    expect(codeEditorText(root())).toBe('FIRST line\nsecond line\n\n');
  });
});
