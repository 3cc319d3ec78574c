import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CodeEditor, READ_PAUSE_MS, codeEditorText, setCodeEditorText } from './code-editor';

const root = () => screen.getByTestId('editor');
const content = () => screen.getByLabelText('Manifest');
const edit = (text: string) => act(() => setCodeEditorText(root(), text));

function mount(value: string, readOnly = false) {
  const onChange = vi.fn();
  const view = render(
    <CodeEditor value={value} onChange={onChange} readOnly={readOnly} aria-label="Manifest" data-testid="editor" />,
  );
  const rerender = (next: string, nextReadOnly = readOnly) =>
    view.rerender(
      <CodeEditor
        value={next}
        onChange={onChange}
        readOnly={nextReadOnly}
        aria-label="Manifest"
        data-testid="editor"
      />,
    );
  return { onChange, rerender };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('reporting edits', () => {
  it('reports the first edit of a burst at once and the last when typing pauses', () => {
    const { onChange } = mount('a');
    edit('ab');
    edit('abc');
    edit('abcd');
    expect(onChange.mock.calls).toEqual([['ab']]);
    act(() => vi.advanceTimersByTime(READ_PAUSE_MS));
    expect(onChange.mock.calls).toEqual([['ab'], ['abcd']]);
  });

  it('reports the rest of a burst when the editor loses focus', () => {
    const { onChange } = mount('a');
    edit('ab');
    edit('abc');
    fireEvent.blur(content());
    expect(onChange.mock.calls).toEqual([['ab'], ['abc']]);
    act(() => vi.advanceTimersByTime(READ_PAUSE_MS));
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('writes a value from outside in without reporting it as an edit', () => {
    const { onChange, rerender } = mount('live');
    rerender('reset');
    expect(codeEditorText(root())).toBe('reset');
    act(() => vi.advanceTimersByTime(READ_PAUSE_MS));
    expect(onChange).not.toHaveBeenCalled();
  });

  it('keeps an edit the owner has echoed back', () => {
    const { onChange, rerender } = mount('a');
    edit('ab');
    rerender('ab');
    edit('abc');
    act(() => vi.advanceTimersByTime(READ_PAUSE_MS));
    expect(codeEditorText(root())).toBe('abc');
    expect(onChange.mock.calls).toEqual([['ab'], ['abc']]);
  });
});

it('is not editable while read-only, and editable again after', () => {
  const { rerender } = mount('secret', true);
  expect(content().getAttribute('contenteditable')).toBe('false');
  rerender('secret', false);
  expect(content().getAttribute('contenteditable')).toBe('true');
  expect(content().getAttribute('spellcheck')).toBe('false');
});
