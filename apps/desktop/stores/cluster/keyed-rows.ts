// Rows keyed by namespace and name in the engine's order. A change replaces
// a row in place, appends a new one or removes one, at a cost proportional
// to the change: the index is shared between a value and the one that
// follows it, so a value is retired once a change has been applied to it
// (the store only ever reads the latest). Unchanged rows keep their object
// identity, so a view that selects one row re-renders only when that row
// changed.

export type RowKey = string;
export type KeyOf<T> = (row: T) => RowKey;

export interface RowChange<T> {
  key: RowKey;
  // The new row, or undefined to remove the key.
  row: T | undefined;
}

// The keys each recent revision changed, shared like the index, so a view
// derived from an earlier value can catch up by the change alone.
const JOURNAL_REVISIONS = 64;

interface Journal {
  // entries[i] holds the keys that revision (first + i) changed.
  first: number;
  entries: RowKey[][];
}

export class KeyedRows<T> {
  private ordered: T[] | undefined;

  private constructor(
    private readonly index: Map<RowKey, T>,
    readonly revision: number,
    private readonly journal: Journal = { first: 1, entries: [] },
  ) {}

  // A fresh empty value; never shared, since changes write into the index.
  static empty<T>(): KeyedRows<T> {
    return new KeyedRows<T>(new Map(), 0);
  }

  // Rows with the same key keep the last one at the first one's place.
  static of<T>(rows: readonly T[], keyOf: KeyOf<T>): KeyedRows<T> {
    const index = new Map<RowKey, T>();
    for (const row of rows) index.set(keyOf(row), row);
    return new KeyedRows(index, 0);
  }

  // True when both values are states of one list, one following from the
  // other by applied changes (not a fresh load).
  sameLineage(other: KeyedRows<T>): boolean {
    return this.index === other.index;
  }

  // The keys changed after `revision` up to this value, or undefined when
  // that revision is not of this lineage or too old to be retraced.
  changedSince(revision: number): Set<RowKey> | undefined {
    if (revision > this.revision || revision + 1 < this.journal.first) return undefined;
    const keys = new Set<RowKey>();
    for (let r = revision + 1; r <= this.revision; r++) {
      for (const key of this.journal.entries[r - this.journal.first]!) keys.add(key);
    }
    return keys;
  }

  get size(): number {
    return this.index.size;
  }

  get(key: RowKey): T | undefined {
    return this.index.get(key);
  }

  has(key: RowKey): boolean {
    return this.index.has(key);
  }

  keys(): IterableIterator<RowKey> {
    return this.index.keys();
  }

  entries(): IterableIterator<[RowKey, T]> {
    return this.index.entries();
  }

  [Symbol.iterator](): IterableIterator<T> {
    return this.index.values();
  }

  // The rows as a list, built once per value for views that need positions.
  toArray(): readonly T[] {
    this.ordered ??= Array.from(this.index.values());
    return this.ordered;
  }

  // Applies the changes in order; `delta` is the change in the number of
  // rows. Changes that change nothing (removing an absent key) give this value back.
  apply(changes: Iterable<RowChange<T>>): { rows: KeyedRows<T>; delta: number } {
    let delta = 0;
    const touched: RowKey[] = [];
    for (const { key, row } of changes) {
      if (row === undefined) {
        if (this.index.delete(key)) {
          delta -= 1;
          touched.push(key);
        }
      } else {
        if (!this.index.has(key)) delta += 1;
        this.index.set(key, row);
        touched.push(key);
      }
    }
    if (touched.length === 0) return { rows: this, delta };
    const journal = this.journal;
    journal.entries.push(touched);
    if (journal.entries.length > JOURNAL_REVISIONS) {
      journal.entries.shift();
      journal.first += 1;
    }
    return { rows: new KeyedRows(this.index, this.revision + 1, journal), delta };
  }
}

export const namespacedKey = (row: { namespace?: string; name: string }): RowKey =>
  `${row.namespace ?? ''}/${row.name}`;

// Lists that mix kinds may hold two objects of one name in one namespace.
export const kindedKey = (row: { kind?: string; namespace?: string; name: string }): RowKey =>
  `${row.kind ?? ''}/${row.namespace ?? ''}/${row.name}`;
