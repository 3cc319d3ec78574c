import { beforeEach, describe, expect, it } from 'vitest';
import { useLearningStore } from './learning-store';

const initial = useLearningStore.getState();
const store = () => useLearningStore.getState();

beforeEach(() => useLearningStore.setState(initial, true));

describe('learning store', () => {
  it('starts with learning mode on at the easy depth', () => {
    expect([store().learningMode, store().level]).toEqual([true, 'beginner']);
  });

  it('keeps one entry for a lesson completed twice and makes it the last lesson each time', () => {
    store().markLessonComplete('a');
    store().markLessonComplete('b');
    store().markLessonComplete('a');
    expect([store().completedLessons, store().lastLessonId]).toEqual([['a', 'b'], 'a']);
    store().markLessonIncomplete('a');
    expect([store().completedLessons, store().lastLessonId]).toEqual([['b'], 'a']);
  });

  it('ends a running tour when learning mode goes off and does not resume it', () => {
    store().startTour('pods-tour');
    store().setLearningMode(false);
    expect(store().activeTourId).toBeNull();
    store().setLearningMode(true);
    expect(store().activeTourId).toBeNull();
  });

  it('records a finished tour once and ends it', () => {
    store().startTour('pods-tour');
    store().markTourComplete('pods-tour');
    store().markTourComplete('pods-tour');
    expect([store().completedTours, store().activeTourId]).toEqual([['pods-tour'], null]);
  });

  it('resets progress but keeps the mode, the level and the selection', () => {
    store().setLevel('advanced');
    store().setSelection('access', 'debug-a-denial');
    store().markLessonComplete('a');
    store().startTour('t');
    store().markTourComplete('t');
    store().startTour('u');
    store().resetProgress();
    expect(store()).toMatchObject({
      completedLessons: [],
      completedTours: [],
      lastLessonId: null,
      activeTourId: null,
      level: 'advanced',
      learningMode: true,
      selectedPathId: 'access',
      selectedLessonId: 'debug-a-denial',
    });
  });
});
