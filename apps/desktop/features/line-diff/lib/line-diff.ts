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
  // Removed lines replaced one for one where they stood: in each run of
  // removed and added lines, the smaller of the two counts.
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
  const counts = new RunCounter();
  for (const line of lines) {
    if (line.kind === 'context') counts.endRun();
    else counts.note(line.kind);
  }
  return { lines, ...counts.done() };
}

// Adds up removed and added lines, pairing them within each run that no
// common line interrupts.
class RunCounter {
  private added = 0;
  private removed = 0;
  private changed = 0;
  private runAdded = 0;
  private runRemoved = 0;

  note(kind: 'added' | 'removed', count = 1) {
    if (kind === 'added') this.runAdded += count;
    else this.runRemoved += count;
  }

  endRun() {
    this.added += this.runAdded;
    this.removed += this.runRemoved;
    this.changed += Math.min(this.runAdded, this.runRemoved);
    this.runAdded = 0;
    this.runRemoved = 0;
  }

  done(): DiffCounts {
    this.endRun();
    const { added, removed, changed } = this;
    return { added, removed, changed, hasChanges: added > 0 || removed > 0 };
  }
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
// over the few lines between them. Where the lines between are too many for
// the table, a shortest edit script is searched instead, so edits far apart
// in a large manifest are still told apart; an edit too large for that
// search pairs nothing.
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
  const oldMiddle = oldLines.slice(head, oldLines.length - tail);
  const newMiddle = newLines.slice(head, newLines.length - tail);
  if (usesQuickForm(oldMiddle.length, newMiddle.length)) {
    const [a, b] = lineIds(oldMiddle, newMiddle);
    const maxEdits = Math.max(1, Math.floor(FULL_DIFF_MAX_CELLS / (a.length + b.length)));
    const counts = new RunCounter();
    if (!editScriptRuns(a, b, maxEdits, counts)) {
      counts.note('removed', a.length);
      counts.endRun();
      counts.note('added', b.length);
    }
    return counts.done();
  }
  const { lines: _lines, ...counts } = diffLines(oldMiddle, newMiddle);
  return counts;
}

// The shortest edit script from a to b (forward greedy search over
// diagonals), fed to `counts` from its end back; false, with nothing fed,
// when it needs more than maxEdits insertions and deletions.
function editScriptRuns(a: Int32Array, b: Int32Array, maxEdits: number, counts: RunCounter): boolean {
  const n = a.length;
  const m = b.length;
  const offset = maxEdits + 1;
  const v = new Int32Array(2 * offset + 1);
  // The furthest x on each diagonal k = x - y after d edits, for k from -d.
  const trace: Int32Array[] = [];
  let edits = -1;
  search: for (let d = 0; d <= maxEdits; d++) {
    for (let k = -d; k <= d; k += 2) {
      let x =
        k === -d || (k !== d && v[offset + k - 1]! < v[offset + k + 1]!) ? v[offset + k + 1]! : v[offset + k - 1]! + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        edits = d;
        break search;
      }
    }
    trace.push(v.slice(offset - d, offset + d + 1));
  }
  if (edits < 0) return false;

  let x = n;
  let y = m;
  for (let d = edits; d > 0; d--) {
    const before = trace[d - 1]!;
    const at = (diagonal: number) => before[diagonal + d - 1]!;
    const k = x - y;
    const down = k === -d || (k !== d && at(k - 1) < at(k + 1));
    const prevK = down ? k + 1 : k - 1;
    const prevX = at(prevK);
    const prevY = prevX - prevK;
    // The common lines walked after this edit end the run it belongs to.
    const startX = down ? prevX : prevX + 1;
    if (x > startX) counts.endRun();
    counts.note(down ? 'added' : 'removed');
    x = prevX;
    y = prevY;
  }
  return true;
}
