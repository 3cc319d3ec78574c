'use client';

import { useEffect, useImperativeHandle, useRef, type CSSProperties, type Ref } from 'react';
import { Annotation, Compartment, EditorState, type Extension } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import type { ChangeSet } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { cn } from '@/lib/cn';
import { applyToRaw } from './raw-text-edits';

export interface CodeEditorHandle {
  // Reports an edit not yet read out and returns the text as it is now.
  flush: () => string;
}

export interface CodeEditorProps {
  value: string;
  // The text after an edit, once typing pauses, the editor loses focus or the owner flushes.
  onChange?: (text: string) => void;
  // At once on the first edit after the text was last read out, without the text.
  onEdit?: () => void;
  ref?: Ref<CodeEditorHandle>;
  readOnly?: boolean;
  autoFocus?: boolean;
  'aria-label': string;
  'data-testid'?: string;
  className?: string;
  style?: CSSProperties;
}

// How long a burst of keystrokes may go without the text being read out.
export const READ_PAUSE_MS = 120;

// The editor draws only the lines in view, so a text of a mebibyte types and
// scrolls like a short one. Reading the whole text out costs milliseconds of
// its own, and the owner's work on it more, so a keystroke only says that an
// edit happened; the text follows when the burst pauses, long after its
// frame was painted, or at once when the owner flushes (apply, validate). A
// value that did not come from the editor (loaded, reset, applied) is written in.
// The text read out is the value given with the edits applied, its untouched
// line breaks byte for byte (the editor itself keeps LF only).
export function CodeEditor({
  value,
  onChange,
  onEdit,
  ref,
  readOnly = false,
  autoFocus = false,
  'aria-label': label,
  'data-testid': testId,
  className,
  style,
}: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const editable = useRef(new Compartment());
  const reported = useRef(value);
  const report = useRef({ onChange, onEdit });
  const flushNow = useRef(() => reported.current);
  const cancelRead = useRef(() => {});
  const initial = useRef({ value, readOnly, autoFocus, label });
  useEffect(() => {
    report.current = { onChange, onEdit };
  }, [onChange, onEdit]);
  useImperativeHandle(ref, () => ({ flush: () => flushNow.current() }), []);

  useEffect(() => {
    const parent = host.current;
    if (!parent) return;
    // One timer for a whole burst: a keystroke only notes its time, and the
    // timer waits on until the editor has been quiet for the pause.
    let timer: ReturnType<typeof setTimeout> | null = null;
    let unread = false;
    let lastEdit = 0;
    // The edits since the text was last read out or written in, against it.
    let edits: ChangeSet | null = null;
    const stopTimer = () => {
      if (timer) clearTimeout(timer);
      timer = null;
    };
    const readOut = () => {
      stopTimer();
      if (!unread) return;
      unread = false;
      if (edits) reported.current = applyToRaw(reported.current, edits);
      edits = null;
      report.current.onChange?.(reported.current);
    };
    const waitForPause = (editor: EditorView) => {
      const quiet = Date.now() - lastEdit;
      timer = quiet >= READ_PAUSE_MS ? null : setTimeout(() => waitForPause(editor), READ_PAUSE_MS - quiet);
      if (!timer) readOut();
    };
    const start = initial.current;
    const editor = new EditorView({
      parent,
      state: EditorState.create({
        doc: start.value,
        extensions: [
          history(),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          editable.current.of(editability(start.readOnly)),
          EditorView.contentAttributes.of({
            'aria-label': start.label,
            'aria-multiline': 'true',
            // Also while read-only: the keys then scroll the text.
            tabindex: '0',
            spellcheck: 'false',
            autocorrect: 'off',
            autocapitalize: 'off',
          }),
          baseTheme,
          EditorView.updateListener.of((update) => {
            if (!update.docChanged) return;
            if (update.transactions.every((t) => t.annotation(fromOutside))) {
              edits = null;
              return;
            }
            edits = edits ? edits.compose(update.changes) : update.changes;
            lastEdit = Date.now();
            if (!timer) timer = setTimeout(() => waitForPause(update.view), READ_PAUSE_MS);
            if (unread) return;
            unread = true;
            report.current.onEdit?.();
          }),
          EditorView.domEventHandlers({ blur: () => readOut() }),
        ],
      }),
    });
    view.current = editor;
    flushNow.current = () => {
      readOut();
      return reported.current;
    };
    // A value written from outside replaces any edit not yet read out.
    cancelRead.current = () => {
      stopTimer();
      unread = false;
    };
    if (start.autoFocus) editor.focus();
    return () => {
      stopTimer();
      flushNow.current = () => reported.current;
      cancelRead.current = () => {};
      view.current = null;
      editor.destroy();
    };
  }, []);

  useEffect(() => {
    const editor = view.current;
    if (!editor || value === reported.current) return;
    reported.current = value;
    cancelRead.current();
    editor.dispatch({
      changes: changedSpan(editor.state.doc.toString(), value),
      annotations: fromOutside.of(true),
    });
  }, [value]);

  useEffect(() => {
    view.current?.dispatch({ effects: editable.current.reconfigure(editability(readOnly)) });
  }, [readOnly]);

  return <div ref={host} data-testid={testId} style={style} className={cn('min-h-0 overflow-hidden', className)} />;
}

// The part of `before` that `after` replaces: a value written in again, or
// changed in one place, leaves the cursor and the scroll where they were.
export function changedSpan(before: string, after: string): { from: number; to: number; insert: string } {
  const shorter = Math.min(before.length, after.length);
  let from = 0;
  while (from < shorter && before.charCodeAt(from) === after.charCodeAt(from)) from++;
  let end = 0;
  while (
    end < shorter - from &&
    before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)
  )
    end++;
  return { from, to: before.length - end, insert: after.slice(from, after.length - end) };
}

// Marks the writes of a value from outside, which are not edits to report.
const fromOutside = Annotation.define<boolean>();

function editability(readOnly: boolean): Extension {
  return [EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)];
}

// The editor takes its font, colours and frame from the host's classes.
const baseTheme = EditorView.theme({
  '&': { height: '100%', color: 'inherit', backgroundColor: 'transparent' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'inherit', lineHeight: 'inherit', overflow: 'auto' },
  '.cm-content': { padding: '0', caretColor: 'currentColor' },
  '.cm-line': { padding: '0' },
});

// The editor inside `root`, for the tests and the end-to-end hooks below.
const viewIn = (root: Element) => EditorView.findFromDOM(root as HTMLElement);

// The text of the editor inside `root`.
export function codeEditorText(root: Element): string | null {
  return viewIn(root)?.state.doc.toString() ?? null;
}

// Focuses the editor inside `root`.
export function focusCodeEditor(root: Element) {
  viewIn(root)?.focus();
}

// Where the cursor of the editor inside `root` stands.
export function codeEditorCursor(root: Element): number | null {
  return viewIn(root)?.state.selection.main.head ?? null;
}

// Focuses the editor inside `root` and puts the cursor at `offset`, in view.
export function placeCodeEditorCursor(root: Element, offset: number) {
  const editor = viewIn(root);
  if (!editor) return;
  editor.focus();
  editor.dispatch({ selection: { anchor: offset }, scrollIntoView: true });
}

// Replaces the text of the editor inside `root` as an edit of its user.
export function setCodeEditorText(root: Element, text: string) {
  const editor = viewIn(root);
  editor?.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text }, userEvent: 'input' });
}
