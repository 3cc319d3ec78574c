import type { ChangeSet } from '@codemirror/state';

// The editor splits its text at CRLF, CR and LF alike and gives it back with
// LF only. These carry its edits over to the text as it was given, so the
// line breaks the user did not touch keep their bytes; a typed line break
// takes the text's first kind.

// The first line break of `text`, or LF for a text without one.
export function lineBreakOf(text: string): string {
  const at = text.search(/[\r\n]/);
  if (at < 0) return '\n';
  return text[at] === '\r' ? (text[at + 1] === '\n' ? '\r\n' : '\r') : '\n';
}

// `raw` with `changes` applied, where `changes` are positions in the
// editor's reading of `raw`.
export function applyToRaw(raw: string, changes: ChangeSet): string {
  // Editor positions just past each CRLF, where the raw text runs one ahead.
  const crlfEnds: number[] = [];
  for (let i = 0, shift = 0; i < raw.length; i++) {
    if (raw[i] === '\r' && raw[i + 1] === '\n') {
      shift++;
      i++;
      crlfEnds.push(i + 1 - shift);
    }
  }
  const rawAt = (position: number) => {
    let low = 0;
    let high = crlfEnds.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (crlfEnds[mid]! <= position) low = mid + 1;
      else high = mid;
    }
    return position + low;
  };
  const lineBreak = lineBreakOf(raw);
  let out = '';
  let done = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const from = rawAt(fromA);
    out += raw.slice(done, from) + inserted.sliceString(0, inserted.length, lineBreak);
    done = rawAt(toA);
  });
  return out + raw.slice(done);
}
