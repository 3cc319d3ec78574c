// The local-storage form of the kept stores: {"state": {kept fields}, "version": 0},
// written after every change and merged over the initial values once loaded.
// A stored object of another version is ignored, and only the kept fields are
// taken from storage, so stored text can never replace an action.
//
// Nothing is read when the store is created: the pre-rendered page shows the
// initial values, so React must take it over with them and load the kept ones
// after the first render (loadKeptStores). Until then nothing is written
// either, or a change made meanwhile would replace the kept values unread.

import { createJSONStorage, type PersistOptions, type StateStorage } from 'zustand/middleware';

export const KEPT_STATE_VERSION = 0;

export function keptState<S, K extends keyof S>(name: string, keys: readonly K[]): PersistOptions<S, Pick<S, K>> {
  const pick = (source: Partial<S> | undefined): Partial<Pick<S, K>> => {
    const picked: Partial<Pick<S, K>> = {};
    if (typeof source !== 'object' || source === null) return picked;
    for (const key of keys) {
      if (Object.prototype.hasOwnProperty.call(source, key)) picked[key] = source[key] as S[K];
    }
    return picked;
  };
  let loaded = false;
  const storage: StateStorage = {
    getItem: (key) => localStorage.getItem(key),
    setItem: (key, value) => {
      if (loaded) localStorage.setItem(key, value);
    },
    removeItem: (key) => localStorage.removeItem(key),
  };
  return {
    name,
    version: KEPT_STATE_VERSION,
    storage: createJSONStorage(() => storage),
    skipHydration: true,
    onRehydrateStorage: () => () => {
      loaded = true;
    },
    partialize: (state) => pick(state) as Pick<S, K>,
    merge: (persisted, current) => ({ ...current, ...pick(persisted as Partial<S>) }),
    // Another version's object is not read at all: the initial values stay.
    migrate: () => ({}) as Pick<S, K>,
  };
}
