import { describe, expect, it } from 'vitest';
import { rowKeyAction, type KeyPress } from './row-keys';

describe('rowKeyAction', () => {
  it.each<[string, KeyPress, boolean, ReturnType<typeof rowKeyAction>]>([
    ['Shift+F10 on a row', { key: 'F10', shiftKey: true }, true, { kind: 'menu' }],
    ['the menu key on a control', { key: 'ContextMenu' }, false, { kind: 'menu' }],
    ['F10 alone', { key: 'F10' }, true, null],
    ['PageDown', { key: 'PageDown' }, true, { kind: 'move', by: 10 }],
    ['Enter on a row', { key: 'Enter' }, true, { kind: 'open' }],
    ['Enter on a control, which presses it', { key: 'Enter' }, false, null],
    ['Space on a control', { key: ' ' }, false, null],
    ['Ctrl+Enter on a row', { key: 'Enter', ctrlKey: true }, true, null],
    ['Shift+ArrowDown', { key: 'ArrowDown', shiftKey: true }, true, null],
    ['Alt+ArrowDown', { key: 'ArrowDown', altKey: true }, true, null],
    ['Escape on a control', { key: 'Escape' }, false, { kind: 'row' }],
    ['Escape on a row, left to the screen', { key: 'Escape' }, true, null],
    ['Home on a control', { key: 'Home' }, false, null],
  ])('%s', (_, press, onRow, expected) => {
    expect(rowKeyAction(press, onRow)).toEqual(expected);
  });
});
