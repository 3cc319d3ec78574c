// Loads that run at most once per key at a time: a second caller with the
// same key gets the first one's promise. Module state, beside the store.
//
// A reload after a change must see the change: a load that began before the
// last change is not joined, the new one runs after it instead (never beside
// it, so an older answer cannot land last).

const running = new Map<string, { load: Promise<unknown>; generation: number }>();

let changes = 0;
const changeListeners = new Set<() => void>();
export const markChanged = (): void => {
  changes += 1;
  for (const listener of changeListeners) listener();
};

// Called after every change the app makes (the lists on screen read again).
export function onChanged(listener: () => void): () => void {
  changeListeners.add(listener);
  return () => changeListeners.delete(listener);
}

export function sharedLoad<T>(key: string, start: () => Promise<T>): Promise<T> {
  const existing = running.get(key);
  if (existing && existing.generation === changes) return existing.load as Promise<T>;
  const generation = changes;
  const begin = existing ? existing.load.then(start, start) : start();
  const load = begin.finally(() => {
    if (running.get(key)?.load === load) running.delete(key);
  });
  running.set(key, { load, generation });
  return load;
}

// Raised by every context switch; a switch step that finds it moved on stops.
let generation = 0;
export const nextSwitchGeneration = (): number => ++generation;
export const currentSwitchGeneration = (): number => generation;
