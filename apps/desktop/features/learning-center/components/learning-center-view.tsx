'use client';

import { CheckCircle2, Clock } from 'lucide-react';
import { useEffect, useState } from 'react';
import { AnimatedTabs, TabPanel } from '@/components/ui';
import { LearningControls } from '@/features/learning/components/learning-controls';
import { useLearningStore } from '@/stores/learning-store';
import { learningPaths } from '../lib/learning-paths';
import { learningProgress, resolveSelection } from '../lib/learning-rules';
import { GlossarySection } from './glossary-section';
import { LessonPanel } from './lesson-panel';
import { PathList } from './path-list';

const sections = [
  { id: 'paths', label: 'Guided paths' },
  { id: 'glossary', label: 'Glossary' },
];

// The Learning Center: guided paths of short lessons and a glossary. Nothing
// here talks to the engine; progress lives in the learning store.
export function LearningCenterView() {
  const [section, setSection] = useState('paths');
  const completed = useLearningStore((s) => s.completedLessons);
  const selectedPathId = useLearningStore((s) => s.selectedPathId);
  const selectedLessonId = useLearningStore((s) => s.selectedLessonId);
  const lastLessonId = useLearningStore((s) => s.lastLessonId);
  const setSelection = useLearningStore((s) => s.setSelection);

  const progress = learningProgress(learningPaths, completed);
  const selection = resolveSelection(learningPaths, {
    selectedPathId,
    selectedLessonId,
    lastLessonId,
    completedLessons: completed,
  });
  const pathId = selection?.path.id ?? null;
  const lessonId = selection?.lesson.id ?? null;

  // The resolved choice is stored, so a later completion does not move the
  // user off the lesson they are reading.
  useEffect(() => {
    if (pathId !== selectedPathId || lessonId !== selectedLessonId) setSelection(pathId, lessonId);
  }, [pathId, lessonId, selectedPathId, selectedLessonId, setSelection]);

  return (
    <div data-testid="learning-center-view" className="flex h-full flex-col">
      <div data-testid="learning-center-scroll" className="min-h-0 flex-1 space-y-6 overflow-y-auto p-6">
        <header className="flex flex-col gap-4 lg:flex-row lg:items-start">
          <div className="min-w-0 flex-1 space-y-3">
            <h1 className="text-2xl font-semibold">Learning Center</h1>
            <p className="max-w-2xl text-sm text-muted">
              Kubernetes, explained from first principles. Follow a path, open the matching screen, and keep your
              progress on this device.
            </p>
            <div data-testid="learning-progress" className="max-w-xl space-y-2">
              <div className="flex flex-wrap items-center gap-x-4 gap-y-1 text-sm">
                <span className="font-medium">
                  {progress.done} of {progress.total} lessons complete
                </span>
                <span className="font-semibold text-accent">{progress.percent}%</span>
                <span className="inline-flex items-center gap-1 text-xs text-muted">
                  <CheckCircle2 className="size-3.5" aria-hidden />
                  {progress.pathsStarted}/{learningPaths.length} paths
                </span>
                <span className="inline-flex items-center gap-1 text-xs text-muted">
                  <Clock className="size-3.5" aria-hidden />~{progress.minutes} min
                </span>
              </div>
              <div
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={progress.percent}
                aria-label="Learning progress"
                className="h-2 overflow-hidden rounded-full bg-surface-hover"
              >
                <div className="h-full bg-accent transition-all" style={{ width: `${progress.percent}%` }} />
              </div>
            </div>
          </div>
          <LearningControls compact testIdPrefix="learning" className="lg:w-[320px] lg:shrink-0" />
        </header>

        <div className="flex flex-wrap items-center gap-3">
          <AnimatedTabs
            tabs={sections}
            activeId={section}
            onChange={setSection}
            ariaLabel="Learning center sections"
            layoutId="learning-center-section"
          />
          <span className="text-xs text-muted">Progress is stored only on this device.</span>
        </div>

        <TabPanel activeId={section}>
          {section === 'paths' ? (
            <div className="flex flex-col gap-5 xl:flex-row">
              <PathList
                paths={learningPaths}
                activeId={pathId ?? ''}
                completed={completed}
                onChoose={(id) => setSelection(id, null)}
              />
              {selection ? (
                <LessonPanel key={selection.lesson.id} path={selection.path} lesson={selection.lesson} />
              ) : null}
            </div>
          ) : (
            <GlossarySection />
          )}
        </TabPanel>
      </div>
    </div>
  );
}
