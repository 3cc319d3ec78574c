// Counts shown in the viewer's footer and search control.

export function viewerLines(text: string): string[] {
  return text ? text.split('\n') : [];
}

// The number of lines viewerLines gives, without building them: the editors
// count on every keystroke.
export function lineCount(text: string): number {
  if (!text) return 0;
  let count = 1;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

// The size of the text as UTF-8, as the API server counts it; a lone
// surrogate is encoded as the three-byte replacement character. The browser's
// encoder does it natively, a piece at a time into one small buffer, which is
// several times faster than a loop over a mebibyte of text.
const UNITS_PER_PIECE = 16_384;
let encoder: TextEncoder | null = null;
let piece: Uint8Array | null = null;
export function utf8ByteLength(text: string): number {
  encoder ??= new TextEncoder();
  piece ??= new Uint8Array(UNITS_PER_PIECE * 3);
  let bytes = 0;
  for (let at = 0; at < text.length;) {
    let end = Math.min(at + UNITS_PER_PIECE, text.length);
    // A surrogate pair is never cut in two.
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end--;
    bytes += encoder.encodeInto(text.slice(at, end), piece).written;
    at = end;
  }
  return bytes;
}

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

// The search text as a literal, case-insensitive pattern; null when there is
// nothing to search for.
export function searchPattern(search: string): RegExp | null {
  if (!search.trim()) return null;
  return new RegExp(search.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi');
}

export function lineMatches(line: string, pattern: RegExp): boolean {
  pattern.lastIndex = 0;
  return pattern.test(line);
}

export function countMatchingLines(lines: string[], pattern: RegExp | null): number {
  if (!pattern) return 0;
  let count = 0;
  for (const line of lines) if (lineMatches(line, pattern)) count++;
  return count;
}

// Splits a token's text into plain and marked pieces.
export function markPieces(text: string, pattern: RegExp | null): Array<{ text: string; marked: boolean }> {
  if (!pattern) return [{ text, marked: false }];
  const pieces: Array<{ text: string; marked: boolean }> = [];
  let last = 0;
  // matchAll starts where the pattern's last test stopped.
  pattern.lastIndex = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > last) pieces.push({ text: text.slice(last, match.index), marked: false });
    pieces.push({ text: match[0], marked: true });
    last = match.index + match[0].length;
  }
  if (last < text.length || pieces.length === 0) pieces.push({ text: text.slice(last), marked: false });
  return pieces;
}
