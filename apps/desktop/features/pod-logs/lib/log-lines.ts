// The shown log as a bounded list of lines, and the per-line rules of the
// logs dialog: parsing stream data, the trim rule, search, tones and the
// leading timestamp the API server adds on request.

export type LineTone = 'error' | 'warning' | 'plain';

// Live lines are cut back to `tailLines` once they exceed this many times it,
// so memory stays bounded however long the stream runs.
export const TRIM_FACTOR = 1.5;

// The snapshot text as lines; a log that ends in a line feed has no empty
// line after it.
export function textToLines(text: string): string[] {
  if (!text) return [];
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

export function linesToText(lines: readonly string[]): string {
  return lines.join('\n');
}

// One stream message: the line as a JSON string, or the raw data when it is not one.
export function parseStreamLine(data: unknown): string {
  if (typeof data !== 'string') return String(data);
  try {
    const value: unknown = JSON.parse(data);
    return typeof value === 'string' ? value : data;
  } catch {
    return data;
  }
}

// Appends a batch; past 1.5 x tailLines only the last tailLines lines stay.
export function appendTrimmed(lines: readonly string[], batch: readonly string[], tailLines: number): string[] {
  const total = lines.length + batch.length;
  if (total <= tailLines * TRIM_FACTOR) return lines.concat(batch);
  if (batch.length >= tailLines) return batch.slice(batch.length - tailLines);
  return lines.slice(lines.length - (tailLines - batch.length)).concat(batch);
}

export interface ShownLine {
  text: string;
  // Position in the whole log, so rows keep their identity while filtering.
  index: number;
}

export function filterLines(lines: readonly string[], search: string): ShownLine[] {
  const needle = search.toLowerCase();
  const shown: ShownLine[] = [];
  for (let i = 0; i < lines.length; i++) {
    const text = lines[i]!;
    if (!needle || text.toLowerCase().includes(needle)) shown.push({ text, index: i });
  }
  return shown;
}

const errorWords = /error|fatal|fail|panic|exception/i;
const warningWords = /warn|alert/i;

export function lineTone(line: string): LineTone {
  if (errorWords.test(line)) return 'error';
  if (warningWords.test(line)) return 'warning';
  return 'plain';
}

// RFC 3339 time stamp at the start of a line, as "timestamps=true" writes it.
const leadingStamp = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})) /;

export function splitTimestamp(line: string): { stamp: string; rest: string } | null {
  const m = leadingStamp.exec(line);
  return m ? { stamp: m[1]!, rest: line.slice(m[0].length) } : null;
}

export function logFileName(pod: string, container: string): string {
  return `${pod}-${container || 'logs'}.log`;
}
