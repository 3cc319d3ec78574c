import { describe, expect, it } from 'vitest';
import { glossary, glossaryCategories } from './glossary';
import { learningPaths } from './learning-paths';
import { learningProgress, matchesGlossary, resolveSelection } from './learning-rules';
import { navigationGroups } from '@/features/app-frame/lib/navigation';

const tabIds = new Set(navigationGroups.flatMap((g) => g.items.map((i) => i.id)));
const lessons = learningPaths.flatMap((p) => p.lessons);

describe('learning catalogue', () => {
  it('holds 21 lessons over 6 paths, 78 minutes, each with an action to a real screen and a 3-option quiz', () => {
    expect(learningPaths).toHaveLength(6);
    expect(lessons).toHaveLength(21);
    expect(lessons.reduce((s, l) => s + l.minutes, 0)).toBe(78);
    expect(new Set(lessons.map((l) => l.id)).size).toBe(21);
    for (const lesson of lessons) {
      expect(tabIds.has(lesson.action!.tabId), lesson.id).toBe(true);
      expect(lesson.check!.options.map((o) => o.id)).toContain(lesson.check!.correctOptionId);
      expect(lesson.check!.options).toHaveLength(3);
      expect(lesson.steps).toHaveLength(lesson.id === 'common-pod-errors' ? 5 : 4);
    }
  });

  it('holds 46 glossary terms, analogies for five, commands for all but four', () => {
    expect(glossary).toHaveLength(46);
    expect(glossary.filter((t) => t.analogy).map((t) => t.id)).toEqual([
      'cluster',
      'pod',
      'namespace',
      'deployment',
      'service',
    ]);
    expect(glossary.filter((t) => !t.command).map((t) => t.id)).toEqual(['kubeconfig', 'kubectl', 'gitops', 'drift']);
    for (const t of glossary) expect(glossaryCategories).toContain(t.category);
    // Requests and limits are in the pod spec; `kubectl top` shows live usage.
    expect(glossary.find((t) => t.id === 'resource-request-limit')?.command).toContain('.resources}');
  });
});

describe('progress and selection', () => {
  const none = { selectedPathId: null, selectedLessonId: null, lastLessonId: null, completedLessons: [] };
  it.each([
    ['a fresh profile', none, 'first-steps', 'what-is-a-cluster'],
    [
      'a finished first path chosen with no lesson',
      {
        ...none,
        selectedPathId: 'first-steps',
        completedLessons: ['what-is-a-cluster', 'everything-is-a-resource', 'contexts-and-namespaces'],
      },
      'first-steps',
      'what-is-a-cluster',
    ],
    [
      'the path of the last completed lesson, at its first open lesson',
      { ...none, lastLessonId: 'services-give-one-address', completedLessons: ['services-give-one-address'] },
      'networking',
      'endpoints-show-who-is-behind',
    ],
    [
      'a stored lesson of the chosen path',
      { ...none, selectedPathId: 'access', selectedLessonId: 'debug-a-denial' },
      'access',
      'debug-a-denial',
    ],
    ['an unknown stored path', { ...none, selectedPathId: 'gone' }, 'first-steps', 'what-is-a-cluster'],
  ])('opens on %s', (_, state, path, lesson) => {
    const selection = resolveSelection(learningPaths, state);
    expect([selection?.path.id, selection?.lesson.id]).toEqual([path, lesson]);
  });

  it('counts only catalogue lessons and the paths begun', () => {
    expect(learningProgress(learningPaths, [])).toEqual({
      done: 0,
      total: 21,
      percent: 0,
      pathsStarted: 0,
      minutes: 78,
    });
    expect(learningProgress(learningPaths, ['pods-run-containers', 'know-your-identity', 'removed-lesson'])).toEqual({
      done: 2,
      total: 21,
      percent: 10,
      pathsStarted: 2,
      minutes: 78,
    });
    expect(learningProgress([], ['x']).percent).toBe(0);
  });
});

describe('glossary filter', () => {
  const shown = (category: string, search: string) =>
    glossary.filter((t) => matchesGlossary(t, category, search)).map((t) => t.id);
  it.each([
    ['All', '', 46],
    ['Storage', '', 4],
    ['Troubleshooting', '', 6],
  ])('category %s shows %s', (category, search, count) => {
    expect(shown(category, search)).toHaveLength(count);
  });
  it('finds a term through its command, ignoring case and blanks', () => {
    expect(shown('All', '  PVC ')).toContain('persistent-volume-claim');
    expect(shown('Access', 'pvc')).toEqual([]);
  });
});
