// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Each test loads the stores afresh and then their kept values, as the application root does.
async function freshStores() {
  vi.resetModules();
  const preferences = (await import('./preferences-store')).usePreferencesStore;
  const learning = (await import('./learning-store')).useLearningStore;
  return { preferences, learning, load: (await import('./kept-stores')).loadKeptStores };
}

async function freshPreferences() {
  const { preferences, load } = await freshStores();
  await load();
  return preferences;
}

async function freshLearning() {
  const { learning, load } = await freshStores();
  await load();
  return learning;
}

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('PreferencesStore', () => {
  it('starts a fresh profile at md, 50 rows, no refresh and motion on', async () => {
    const store = await freshPreferences();
    expect(store.getState()).toMatchObject({
      activeSection: 'appearance',
      fontSize: 'md',
      defaultPageSize: 50,
      autoRefreshSeconds: 0,
      reducedMotion: false,
    });
  });

  it('writes exactly the kept fields with version 0 after a change', async () => {
    const store = await freshPreferences();
    store.getState().setAutoRefreshSeconds(30);
    expect(stored('lumavane-preferences')).toEqual({
      state: { fontSize: 'md', defaultPageSize: 50, autoRefreshSeconds: 30, reducedMotion: false },
      version: 0,
    });
  });

  it('rewrites the stored text when only the section changes', async () => {
    localStorage.setItem('lumavane-preferences', JSON.stringify({ state: { fontSize: 'lg' }, version: 0 }));
    const store = await freshPreferences();
    localStorage.removeItem('lumavane-preferences');
    store.getState().setActiveSection('shortcuts');
    expect(stored('lumavane-preferences')).toEqual({
      state: { fontSize: 'lg', defaultPageSize: 50, autoRefreshSeconds: 0, reducedMotion: false },
      version: 0,
    });
  });

  const loads: Array<[string, string, Record<string, unknown>]> = [
    [
      'merges stored members over the defaults',
      JSON.stringify({ state: { fontSize: 'xl', defaultPageSize: 250 }, version: 0 }),
      { fontSize: 'xl', defaultPageSize: 250, reducedMotion: false, autoRefreshSeconds: 0 },
    ],
    [
      'ignores an object of version 1',
      JSON.stringify({ state: { fontSize: 'xl', reducedMotion: true }, version: 1 }),
      { fontSize: 'md', reducedMotion: false },
    ],
    ['keeps the defaults for unreadable text', '{not json', { fontSize: 'md', defaultPageSize: 50 }],
    [
      'takes no unkept member from storage',
      JSON.stringify({ state: { activeSection: 'learning', setFontSize: 'broken' }, version: 0 }),
      { activeSection: 'appearance' },
    ],
  ];

  it.each(loads)('%s', async (_name, text, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('lumavane-preferences', text);
    const store = await freshPreferences();
    expect(store.getState()).toMatchObject(expected);
    expect(typeof store.getState().setFontSize).toBe('function');
  });
});

describe('loading the kept values', () => {
  const keptProfile = () => {
    localStorage.setItem('lumavane-preferences', JSON.stringify({ state: { fontSize: 'xl' }, version: 0 }));
    localStorage.setItem('lumavane-learning', JSON.stringify({ state: { learningMode: false }, version: 0 }));
  };

  it('keeps the initial values until the kept ones are loaded', async () => {
    keptProfile();
    const { preferences, learning, load } = await freshStores();
    expect([preferences.getState().fontSize, learning.getState().learningMode]).toEqual(['md', true]);
    await load();
    expect([preferences.getState().fontSize, learning.getState().learningMode]).toEqual(['xl', false]);
  });

  it('writes nothing for a change made before the kept values are loaded', async () => {
    keptProfile();
    const { preferences, load } = await freshStores();
    preferences.getState().setReducedMotion(true);
    expect(stored('lumavane-preferences')).toEqual({ state: { fontSize: 'xl' }, version: 0 });
    await load();
    preferences.getState().setDefaultPageSize(100);
    expect(stored('lumavane-preferences').state).toMatchObject({ fontSize: 'xl', defaultPageSize: 100 });
  });

  it('writes again after a load that could not read the stored text', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('lumavane-preferences', '{not json');
    const store = await freshPreferences();
    store.getState().setFontSize('lg');
    expect(stored('lumavane-preferences').state.fontSize).toBe('lg');
  });
});

describe('LearningStore', () => {
  it('keeps learning mode on by default and stores its kept fields', async () => {
    const store = await freshLearning();
    expect(store.getState().learningMode).toBe(true);
    store.getState().setLearningMode(false);
    expect(stored('lumavane-learning')).toEqual({
      state: { learningMode: false, level: 'beginner', completedLessons: [], lastLessonId: null, completedTours: [] },
      version: 0,
    });
  });

  it('reads learning mode back at start', async () => {
    localStorage.setItem('lumavane-learning', JSON.stringify({ state: { learningMode: false }, version: 0 }));
    const store = await freshLearning();
    expect(store.getState().learningMode).toBe(false);
  });
});
