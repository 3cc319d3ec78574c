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

export class KeyedRows<T> {
  private ordered: T[] | undefined;

  private constructor(
    private readonly index: Map<RowKey, T>,
    readonly revision: number,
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
    let changed = false;
    for (const { key, row } of changes) {
      if (row === undefined) {
        if (this.index.delete(key)) {
          delta -= 1;
          changed = true;
        }
      } else {
        if (!this.index.has(key)) delta += 1;
        this.index.set(key, row);
        changed = true;
      }
    }
    return { rows: changed ? new KeyedRows(this.index, this.revision + 1) : this, delta };
  }
}

export const namespacedKey = (row: { namespace?: string; name: string }): RowKey =>
  `${row.namespace ?? ''}/${row.name}`;

// Lists that mix kinds may hold two objects of one name in one namespace.
export const kindedKey = (row: { kind?: string; namespace?: string; name: string }): RowKey =>
  `${row.kind ?? ''}/${row.namespace ?? ''}/${row.name}`;
