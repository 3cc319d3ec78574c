'use client';

import { useEffect, useRef, type CSSProperties } from 'react';
import { Annotation, Compartment, EditorState, type Extension } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { cn } from '@/lib/cn';

export interface CodeEditorProps {
  value: string;
  onChange?: (text: string) => void;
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
// scrolls like a short one. Reading the whole text out still costs a frame of
// its own, so the first change of a burst is reported at once (the edit is
// known), the rest when the burst pauses or the editor loses focus. A value
// that did not come from the editor (loaded, reset, applied) is written in.
export function CodeEditor({
  value,
  onChange,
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
  const report = useRef(onChange);
  const initial = useRef({ value, readOnly, autoFocus, label });
  useEffect(() => {
    report.current = onChange;
  }, [onChange]);

  useEffect(() => {
    const parent = host.current;
    if (!parent) return;
    let pending: ReturnType<typeof setTimeout> | null = null;
    let unread = false;
    const readOut = (editor: EditorView) => {
      unread = false;
      reported.current = editor.state.doc.toString();
      report.current?.(reported.current);
    };
    const endBurst = (editor: EditorView) => {
      if (pending) clearTimeout(pending);
      pending = null;
      if (unread) readOut(editor);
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
            spellcheck: 'false',
            autocorrect: 'off',
            autocapitalize: 'off',
          }),
          baseTheme,
          EditorView.updateListener.of((update) => {
            if (!update.docChanged || update.transactions.every((t) => t.annotation(fromOutside))) return;
            if (pending === null) readOut(update.view);
            else unread = true;
            if (pending) clearTimeout(pending);
            pending = setTimeout(() => endBurst(update.view), READ_PAUSE_MS);
          }),
          EditorView.domEventHandlers({ blur: (_event, target) => endBurst(target) }),
        ],
      }),
    });
    view.current = editor;
    if (start.autoFocus) editor.focus();
    return () => {
      if (pending) clearTimeout(pending);
      view.current = null;
      editor.destroy();
    };
  }, []);

  useEffect(() => {
    const editor = view.current;
    if (!editor || value === reported.current) return;
    reported.current = value;
    editor.dispatch({
      changes: { from: 0, to: editor.state.doc.length, insert: value },
      annotations: fromOutside.of(true),
    });
  }, [value]);

  useEffect(() => {
    view.current?.dispatch({ effects: editable.current.reconfigure(editability(readOnly)) });
  }, [readOnly]);

  return <div ref={host} data-testid={testId} style={style} className={cn('min-h-0 overflow-hidden', className)} />;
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

// The text of the editor inside `root`, for the tests and the end-to-end hooks.
export function codeEditorText(root: Element): string | null {
  return EditorView.findFromDOM(root as HTMLElement)?.state.doc.toString() ?? null;
}

// Focuses the editor inside `root` and puts the cursor at `offset`, in view.
export function placeCodeEditorCursor(root: Element, offset: number) {
  const editor = EditorView.findFromDOM(root as HTMLElement);
  if (!editor) return;
  editor.focus();
  editor.dispatch({ selection: { anchor: offset }, scrollIntoView: true });
}

// Replaces the text of the editor inside `root` as an edit of its user.
export function setCodeEditorText(root: Element, text: string) {
  const editor = EditorView.findFromDOM(root as HTMLElement);
  editor?.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text }, userEvent: 'input' });
}
