// Loads that run at most once per key at a time: a second caller with the
// same key gets the first one's promise. Module state, beside the store.

const running = new Map<string, Promise<unknown>>();

export function sharedLoad<T>(key: string, start: () => Promise<T>): Promise<T> {
  const existing = running.get(key);
  if (existing) return existing as Promise<T>;
  const load = start().finally(() => running.delete(key));
  running.set(key, load);
  return load;
}

// Raised by every context switch; a switch step that finds it moved on stops.
let generation = 0;
export const nextSwitchGeneration = (): number => ++generation;
export const currentSwitchGeneration = (): number => generation;
