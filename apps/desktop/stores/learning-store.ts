import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keptState } from './kept-state';

export type LearningLevel = 'beginner' | 'intermediate' | 'advanced';

export const LEARNING_KEY = 'lumavane-learning';

// The user's learning settings and progress. The settings and the progress
// stay on this device; the running tour and the Learning Center's selection
// start empty on every start.
export interface LearningState {
  learningMode: boolean;
  level: LearningLevel;
  completedLessons: string[];
  lastLessonId: string | null;
  completedTours: string[];
  activeTourId: string | null;
  selectedPathId: string | null;
  selectedLessonId: string | null;
  setLearningMode: (on: boolean) => void;
  setLevel: (level: LearningLevel) => void;
  markLessonComplete: (id: string) => void;
  markLessonIncomplete: (id: string) => void;
  startTour: (id: string) => void;
  closeTour: () => void;
  markTourComplete: (id: string) => void;
  setSelection: (pathId: string | null, lessonId: string | null) => void;
  resetProgress: () => void;
}

const withId = (ids: string[], id: string) => (ids.includes(id) ? ids : [...ids, id]);

export const useLearningStore = create<LearningState>()(
  persist(
    (set) => ({
      learningMode: true,
      level: 'beginner',
      completedLessons: [],
      lastLessonId: null,
      completedTours: [],
      activeTourId: null,
      selectedPathId: null,
      selectedLessonId: null,
      // Turning the guides off ends a running tour for good.
      setLearningMode: (learningMode) => set(learningMode ? { learningMode } : { learningMode, activeTourId: null }),
      setLevel: (level) => set({ level }),
      markLessonComplete: (id) => set((s) => ({ completedLessons: withId(s.completedLessons, id), lastLessonId: id })),
      markLessonIncomplete: (id) => set((s) => ({ completedLessons: s.completedLessons.filter((l) => l !== id) })),
      startTour: (activeTourId) => set({ activeTourId }),
      closeTour: () => set({ activeTourId: null }),
      markTourComplete: (id) => set((s) => ({ completedTours: withId(s.completedTours, id), activeTourId: null })),
      setSelection: (selectedPathId, selectedLessonId) => set({ selectedPathId, selectedLessonId }),
      resetProgress: () => set({ completedLessons: [], completedTours: [], lastLessonId: null, activeTourId: null }),
    }),
    keptState<LearningState, 'learningMode' | 'level' | 'completedLessons' | 'lastLessonId' | 'completedTours'>(
      LEARNING_KEY,
      ['learningMode', 'level', 'completedLessons', 'lastLessonId', 'completedTours'],
    ),
  ),
);
