// Terminal colour codes of a command's output turned into styled pieces;
// cursor and screen control sequences are dropped.

export type AnsiColour = 'grey' | 'red' | 'green' | 'amber' | 'sky' | 'purple' | 'cyan' | 'light';

export interface AnsiStyle {
  colour?: AnsiColour;
  bold?: boolean;
  dim?: boolean;
  italic?: boolean;
  underline?: boolean;
}

export interface AnsiSpan {
  text: string;
  style: AnsiStyle;
}

const ESC = '\x1b';

const controlSequences = new RegExp(
  [
    `${ESC}\\[[0-9;]*[A-HJKSTf]`,
    // The remains of a sequence whose escape was lost.
    `\\[[HJKSTf]`,
    `${ESC}\\[\\?[0-9]*[A-Za-z]`,
    `${ESC}\\][^\\x07${ESC}]*(?:\\x07|${ESC}\\\\)`,
  ].join('|'),
  'g',
);
const colourSequence = new RegExp(`${ESC}\\[([0-9;]*)m`, 'g');

const colours: Record<number, AnsiColour> = {
  30: 'grey',
  31: 'red',
  32: 'green',
  33: 'amber',
  34: 'sky',
  35: 'purple',
  36: 'cyan',
  37: 'light',
};

function applyCode(style: AnsiStyle, code: number): AnsiStyle {
  if (code === 0) return {};
  if (code === 1) return { ...style, bold: true };
  if (code === 2) return { ...style, dim: true };
  if (code === 3) return { ...style, italic: true };
  if (code === 4) return { ...style, underline: true };
  const colour = colours[code] ?? colours[code - 60];
  return colour ? { ...style, colour } : style;
}

export function stripControls(text: string): string {
  return text.replace(controlSequences, '').replace(/\r\n?/g, '\n');
}

export function ansiToSpans(text: string): AnsiSpan[] {
  if (!text) return [];
  const clean = stripControls(text);
  const spans: AnsiSpan[] = [];
  let style: AnsiStyle = {};
  let at = 0;
  colourSequence.lastIndex = 0;
  for (let m = colourSequence.exec(clean); m; m = colourSequence.exec(clean)) {
    if (m.index > at) spans.push({ text: clean.slice(at, m.index), style });
    for (const part of m[1]!.split(';')) style = applyCode(style, part === '' ? 0 : Number(part));
    at = m.index + m[0].length;
  }
  if (at < clean.length) spans.push({ text: clean.slice(at), style });
  return spans;
}
