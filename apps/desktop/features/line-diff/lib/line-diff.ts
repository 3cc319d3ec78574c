// Line-by-line comparison of two texts: a longest-common-subsequence walk
// where the table is small enough, a common head and tail otherwise.

export type DiffLineKind = 'context' | 'removed' | 'added';

export interface DiffLine {
  kind: DiffLineKind;
  oldLine?: number;
  newLine?: number;
  text: string;
}

export interface DiffResult {
  lines: DiffLine[];
  added: number;
  removed: number;
  changed: number;
  hasChanges: boolean;
}

// Above this many table cells the table would cost too much memory and time
// for one keystroke, so only the common head and tail are found.
export const FULL_DIFF_MAX_CELLS = 1_000_000;

export function splitLines(text: string | null | undefined): string[] {
  if (!text) return [];
  return text.replace(/\r\n/g, '\n').split('\n');
}

export function usesQuickForm(oldCount: number, newCount: number): boolean {
  return oldCount * newCount > FULL_DIFF_MAX_CELLS;
}

export function lineDiff(oldText: string | null | undefined, newText: string | null | undefined): DiffResult {
  return diffLines(splitLines(oldText), splitLines(newText));
}

// lineDiff of texts already split by splitLines.
export function diffLines(oldLines: string[], newLines: string[]): DiffResult {
  const lines = usesQuickForm(oldLines.length, newLines.length)
    ? headTailDiff(oldLines, newLines)
    : tableDiff(oldLines, newLines);
  let added = 0;
  let removed = 0;
  for (const line of lines) {
    if (line.kind === 'added') added++;
    else if (line.kind === 'removed') removed++;
  }
  return { lines, added, removed, changed: Math.min(added, removed), hasChanges: added > 0 || removed > 0 };
}

function headTailDiff(oldLines: string[], newLines: string[]): DiffLine[] {
  const r = oldLines.length;
  const n = newLines.length;
  let p = 0;
  while (p < r && p < n && oldLines[p] === newLines[p]) p++;
  let q = 0;
  while (q < r - p && q < n - p && oldLines[r - 1 - q] === newLines[n - 1 - q]) q++;

  const lines: DiffLine[] = [];
  for (let k = 0; k < p; k++) lines.push({ kind: 'context', oldLine: k + 1, newLine: k + 1, text: oldLines[k]! });
  for (let i = p; i < r - q; i++) lines.push({ kind: 'removed', oldLine: i + 1, text: oldLines[i]! });
  for (let j = p; j < n - q; j++) lines.push({ kind: 'added', newLine: j + 1, text: newLines[j]! });
  for (let k = 0; k < q; k++) {
    const i = r - q + k;
    const j = n - q + k;
    lines.push({ kind: 'context', oldLine: i + 1, newLine: j + 1, text: oldLines[i]! });
  }
  return lines;
}

// Lines become small integers first, so filling the table compares numbers.
function lineIds(oldLines: string[], newLines: string[]): [Int32Array, Int32Array] {
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) {
      id = ids.size;
      ids.set(line, id);
    }
    return id;
  };
  return [Int32Array.from(oldLines, idOf), Int32Array.from(newLines, idOf)];
}

function tableDiff(oldLines: string[], newLines: string[]): DiffLine[] {
  const r = oldLines.length;
  const n = newLines.length;
  const [a, b] = lineIds(oldLines, newLines);
  const width = n + 1;
  // Entry (i, j) holds the length of the longest common subsequence of the
  // old lines from i and the new lines from j; the last row and column stay 0.
  const table = new Uint32Array((r + 1) * width);
  for (let i = r - 1; i >= 0; i--) {
    const row = i * width;
    const below = row + width;
    const ai = a[i];
    for (let j = n - 1; j >= 0; j--) {
      if (ai === b[j]) table[row + j] = table[below + j + 1]! + 1;
      else {
        const down = table[below + j]!;
        const right = table[row + j + 1]!;
        table[row + j] = down >= right ? down : right;
      }
    }
  }

  const lines: DiffLine[] = [];
  let i = 0;
  let j = 0;
  while (i < r && j < n) {
    if (a[i] === b[j]) {
      lines.push({ kind: 'context', oldLine: i + 1, newLine: j + 1, text: oldLines[i]! });
      i++;
      j++;
    } else if (table[(i + 1) * width + j]! >= table[i * width + j + 1]!) {
      // Ties go to removal, so removed lines come before added ones.
      lines.push({ kind: 'removed', oldLine: i + 1, text: oldLines[i]! });
      i++;
    } else {
      lines.push({ kind: 'added', newLine: j + 1, text: newLines[j]! });
      j++;
    }
  }
  for (; i < r; i++) lines.push({ kind: 'removed', oldLine: i + 1, text: oldLines[i]! });
  for (; j < n; j++) lines.push({ kind: 'added', newLine: j + 1, text: newLines[j]! });
  return lines;
}

export type DiffCounts = Omit<DiffResult, 'lines'>;

// The counts of lineDiff without its lines, for a check on every keystroke:
// the common head and tail are skipped (a longest common subsequence keeps
// them), so an edit in one place costs one pass over the lines and a table
// over the few lines between them.
export function lineDiffCounts(oldLines: string[], newLines: string[]): DiffCounts {
  let head = 0;
  while (head < oldLines.length && head < newLines.length && oldLines[head] === newLines[head]) head++;
  let tail = 0;
  while (
    tail < oldLines.length - head &&
    tail < newLines.length - head &&
    oldLines[oldLines.length - 1 - tail] === newLines[newLines.length - 1 - tail]
  )
    tail++;
  const { lines: _lines, ...counts } = diffLines(
    oldLines.slice(head, oldLines.length - tail),
    newLines.slice(head, newLines.length - tail),
  );
  return counts;
}
