import { useLearningStore } from './learning-store';
import { usePreferencesStore } from './preferences-store';

// Reads the kept values of every kept store from local storage; the
// application root calls it once, after the first render.
export async function loadKeptStores(): Promise<void> {
  await Promise.all([usePreferencesStore.persist.rehydrate(), useLearningStore.persist.rehydrate()]);
}
