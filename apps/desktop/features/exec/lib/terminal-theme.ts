// The emulator's look: a dark theme whatever the page's theme, with the
// accent colour as cursor.

import type { ITerminalOptions } from '@xterm/xterm';

export const terminalOptions: ITerminalOptions = {
  cursorBlink: true,
  cursorStyle: 'bar',
  cursorWidth: 2,
  fontSize: 13,
  lineHeight: 1.25,
  fontFamily: "'Geist Mono', 'JetBrains Mono', 'Fira Code', 'Menlo', monospace",
  convertEol: true,
  scrollback: 10_000,
  allowProposedApi: false,
  theme: {
    background: '#080a0f',
    foreground: '#f1f5f9',
    cursor: '#f08a42',
    cursorAccent: '#080a0f',
    selectionBackground: '#f08a4255',
    black: '#1e2330',
    red: '#f43f5e',
    green: '#10b981',
    yellow: '#eab308',
    blue: '#38bdf8',
    magenta: '#c084fc',
    cyan: '#22d3ee',
    white: '#cbd5e1',
    brightBlack: '#7a8699',
    brightRed: '#fb7185',
    brightGreen: '#34d399',
    brightYellow: '#facc15',
    brightBlue: '#7dd3fc',
    brightMagenta: '#d8b4fe',
    brightCyan: '#67e8f9',
    brightWhite: '#f8fafc',
  },
};

// Clipboard keys that must not reach the shell: Control with Shift (or
// Command on a Mac) and C or V.
export function clipboardKey(e: KeyboardEvent): 'copy' | 'paste' | null {
  if (e.type !== 'keydown') return null;
  const chord = (e.ctrlKey && e.shiftKey) || (e.metaKey && !e.ctrlKey);
  if (!chord) return null;
  if (e.code === 'KeyC') return 'copy';
  if (e.code === 'KeyV') return 'paste';
  return null;
}
