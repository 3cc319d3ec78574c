import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keptState } from './kept-state';

export type LearningLevel = 'beginner' | 'intermediate' | 'advanced';

export const LEARNING_KEY = 'lumavane-learning';

// The learning settings the shared components read; lessons and tours add
// their actions to this store.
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
}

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
      setLearningMode: (learningMode) => set({ learningMode }),
    }),
    keptState<LearningState, 'learningMode' | 'level' | 'completedLessons' | 'lastLessonId' | 'completedTours'>(
      LEARNING_KEY,
      ['learningMode', 'level', 'completedLessons', 'lastLessonId', 'completedTours'],
    ),
  ),
);
