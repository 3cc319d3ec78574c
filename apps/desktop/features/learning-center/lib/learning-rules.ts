import type { GlossaryTerm, LearningPath, Lesson } from './lesson-types';

export interface LearningProgress {
  done: number;
  total: number;
  percent: number;
  pathsStarted: number;
  minutes: number;
}

const allLessons = (paths: readonly LearningPath[]) => paths.flatMap((p) => p.lessons);

// Only lessons of the catalogue count: stored ids of lessons that no longer
// exist are ignored.
export function learningProgress(paths: readonly LearningPath[], completed: readonly string[]): LearningProgress {
  const done = new Set(completed);
  const lessons = allLessons(paths);
  const doneCount = lessons.filter((l) => done.has(l.id)).length;
  return {
    done: doneCount,
    total: lessons.length,
    percent: lessons.length === 0 ? 0 : Math.round((100 * doneCount) / lessons.length),
    pathsStarted: paths.filter((p) => p.lessons.some((l) => done.has(l.id))).length,
    minutes: lessons.reduce((sum, l) => sum + l.minutes, 0),
  };
}

export const pathDone = (path: LearningPath, completed: readonly string[]) =>
  path.lessons.filter((l) => completed.includes(l.id)).length;

export interface Selection {
  path: LearningPath;
  lesson: Lesson;
}

// The path and lesson the Learning Center shows: the stored choice, else
// where the user left off, else the start; inside a path its first open lesson.
export function resolveSelection(
  paths: readonly LearningPath[],
  state: {
    selectedPathId: string | null;
    selectedLessonId: string | null;
    lastLessonId: string | null;
    completedLessons: readonly string[];
  },
): Selection | null {
  const path =
    paths.find((p) => p.id === state.selectedPathId) ??
    paths.find((p) => p.lessons.some((l) => l.id === state.lastLessonId)) ??
    paths[0];
  if (!path) return null;
  const lesson =
    path.lessons.find((l) => l.id === state.selectedLessonId) ??
    path.lessons.find((l) => !state.completedLessons.includes(l.id)) ??
    path.lessons[0];
  return lesson ? { path, lesson } : null;
}

export function matchesGlossary(term: GlossaryTerm, category: string, search: string): boolean {
  if (category !== 'All' && term.category !== category) return false;
  const query = search.trim().toLowerCase();
  if (!query) return true;
  const haystack = [term.term, term.plain, term.analogy ?? '', term.command ?? '', ...(term.aliases ?? [])]
    .join(' ')
    .toLowerCase();
  return haystack.includes(query);
}
