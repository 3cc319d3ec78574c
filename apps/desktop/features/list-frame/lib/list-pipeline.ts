// The derived view of one list screen: namespace counts, named counts, pill
// counts, and the filtered rows in sorted order. Built once per set of
// inputs (namespace, filters, search, sort); after that a store value that
// follows from the last one by applied changes is caught up key by key, so
// a batch of pod changes costs work in proportion to the batch, not to the
// list.

import type { KeyedRows, RowKey } from '@/stores/cluster/keyed-rows';

export interface Pill<T> {
  id: string;
  // Absent for the pill that matches every row of the base.
  matches?: (row: T) => boolean;
}

export interface PipelineSpec<T> {
  keyOf: (row: T) => RowKey;
  namespaceOf: (row: T) => string;
  // Named counts over all loaded rows (such as the scoped count).
  counts?: Record<string, (row: T) => boolean>;
  // The rows the pills count: the namespace scope and the screen's own filters.
  inBase: (row: T) => boolean;
  pills: readonly Pill<T>[];
  // The pressed pill; rows of the base it matches are filtered further.
  statusFilter: string;
  // The search and any further test that does not move the pill counts.
  passes: (row: T) => boolean;
  // Orders rows; ties fall back to the key so the order is total.
  compare: (a: T, b: T) => number;
}

export interface PipelineView<T> {
  namespaceCounts: ReadonlyMap<string, number>;
  counts: Readonly<Record<string, number>>;
  baseCount: number;
  pillCounts: Readonly<Record<string, number>>;
  // Filtered and sorted; changes in place, so read it through the latest view.
  rows: readonly T[];
  // Grows with each change, so views know to draw again.
  version: number;
}

export class ListPipeline<T> {
  private seen: KeyedRows<T> | undefined;
  // The row each key was last counted as; the store's index has moved on.
  private readonly counted = new Map<RowKey, T>();
  private readonly namespaceCounts = new Map<string, number>();
  private readonly counts: Record<string, number> = {};
  private readonly pillCounts: Record<string, number> = {};
  private baseCount = 0;
  private readonly sorted: T[] = [];
  private version = 0;
  private readonly order: (a: T, b: T) => number;
  private readonly shownTest: (row: T) => boolean;
  // Looked up once: a first build tallies every row of the list.
  private readonly countTests: ReadonlyArray<[string, (row: T) => boolean]>;

  constructor(private readonly spec: PipelineSpec<T>) {
    this.countTests = Object.entries(spec.counts ?? {});
    this.order = (a, b) => {
      const byField = spec.compare(a, b);
      if (byField !== 0) return byField;
      const ka = spec.keyOf(a);
      const kb = spec.keyOf(b);
      return ka < kb ? -1 : ka > kb ? 1 : 0;
    };
    const pressed = spec.pills.find((p) => p.id === spec.statusFilter)?.matches;
    this.shownTest = (row) => spec.inBase(row) && (pressed?.(row) ?? true) && spec.passes(row);
  }

  // The view of `rows`; cheap when `rows` follows from the last value seen.
  update(rows: KeyedRows<T>): PipelineView<T> {
    const last = this.seen;
    if (last === rows) return this.view();
    const changed = last && rows.sameLineage(last) ? rows.changedSince(last.revision) : undefined;
    if (changed) {
      for (const key of changed) this.replace(key, rows.get(key));
    } else {
      this.rebuild(rows);
    }
    this.seen = rows;
    this.version += 1;
    return this.view();
  }

  private view(): PipelineView<T> {
    return {
      namespaceCounts: this.namespaceCounts,
      counts: { ...this.counts },
      baseCount: this.baseCount,
      pillCounts: { ...this.pillCounts },
      rows: this.sorted,
      version: this.version,
    };
  }

  private rebuild(rows: KeyedRows<T>) {
    this.counted.clear();
    this.namespaceCounts.clear();
    for (const [name] of this.countTests) this.counts[name] = 0;
    for (const pill of this.spec.pills) this.pillCounts[pill.id] = 0;
    this.baseCount = 0;
    this.sorted.length = 0;
    // The store's keys, not the spec's: the same keys, already built.
    for (const [key, row] of rows.entries()) {
      this.counted.set(key, row);
      this.tally(row, 1);
      if (this.shownTest(row)) this.sorted.push(row);
    }
    this.sorted.sort(this.order);
  }

  private replace(key: RowKey, next: T | undefined) {
    const previous = this.counted.get(key);
    if (previous === next) return;
    if (previous !== undefined) {
      this.tally(previous, -1);
      if (this.shownTest(previous)) this.sorted.splice(this.position(previous), 1);
      this.counted.delete(key);
    }
    if (next !== undefined) {
      this.tally(next, 1);
      if (this.shownTest(next)) this.sorted.splice(this.position(next), 0, next);
      this.counted.set(key, next);
    }
  }

  private tally(row: T, sign: 1 | -1) {
    const ns = this.spec.namespaceOf(row);
    const left = (this.namespaceCounts.get(ns) ?? 0) + sign;
    if (left === 0) this.namespaceCounts.delete(ns);
    else this.namespaceCounts.set(ns, left);
    for (const [name, test] of this.countTests) {
      if (test(row)) this.counts[name]! += sign;
    }
    if (!this.spec.inBase(row)) return;
    this.baseCount += sign;
    for (const pill of this.spec.pills) {
      if (pill.matches?.(row) ?? true) this.pillCounts[pill.id]! += sign;
    }
  }

  // The first index whose row does not sort before `row` (its own index when present).
  private position(row: T): number {
    let lo = 0;
    let hi = this.sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.order(this.sorted[mid]!, row) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}

// Locale-aware text order, built once: a collator is far cheaper per call
// than String.prototype.localeCompare.
const collator = new Intl.Collator(undefined, { sensitivity: 'variant' });
export const compareText = (a: string, b: string): number => collator.compare(a, b);

export type SortDirection = 'asc' | 'desc';

export function directed<T>(compare: (a: T, b: T) => number, direction: SortDirection): (a: T, b: T) => number {
  return direction === 'asc' ? compare : (a, b) => -compare(a, b);
}

// The search of most screens: the trimmed, lowered text is a substring of
// one of the row's fields, each lowered; map fields count entry by entry.
export function searchMatcher<T>(
  text: string,
  fields: (row: T) => ReadonlyArray<string | Record<string, string> | null | undefined>,
): (row: T) => boolean {
  const needle = text.trim().toLowerCase();
  if (needle === '') return () => true;
  return (row) =>
    fields(row).some((field) => {
      if (field == null) return false;
      if (typeof field === 'string') return field.toLowerCase().includes(needle);
      return Object.entries(field).some(([k, v]) => `${k}=${v}`.toLowerCase().includes(needle));
    });
}

// The namespace scope: every row for "all", else one namespace ignoring case.
export function namespaceScope(current: string): (namespace: string | undefined) => boolean {
  if (current === 'all') return () => true;
  const wanted = current.toLowerCase();
  return (namespace) => (namespace ?? '').toLowerCase() === wanted;
}
