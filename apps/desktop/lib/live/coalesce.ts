// Bursts of notifications become one piece of work: a batch that collects
// items and flushes them together a fixed time after the first, and a
// debounce that runs once a fixed time after the last trigger.

export interface Batch<T> {
  push(item: T): void;
  // Drops what is pending.
  cancel(): void;
}

export function createBatch<T>(delayMs: number, flush: (items: T[]) => void): Batch<T> {
  let pending: T[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    push(item) {
      pending.push(item);
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        const items = pending;
        pending = [];
        flush(items);
      }, delayMs);
    },
    cancel() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      pending = [];
    },
  };
}

export interface Debounce {
  trigger(): void;
  cancel(): void;
}

export function createDebounce(delayMs: number, run: () => void): Debounce {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    trigger() {
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        run();
      }, delayMs);
    },
    cancel() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    },
  };
}
