'use client';

import { ArrowRight, Check, Clock, Copy } from 'lucide-react';
import { toast } from 'sonner';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { cn } from '@/lib/cn';
import { useLearningStore } from '@/stores/learning-store';
import { useTabStore } from '@/stores/tab-store';
import type { LearningPath, Lesson } from '../lib/lesson-types';
import { pathDone } from '../lib/learning-rules';
import { LessonQuiz } from './lesson-quiz';

const LESSON_MARK_MS = 1_800;

// One lesson of a path: its goal, steps, terminal equivalent, the screen it
// is about, its quiz and the completion controls.
export function LessonPanel({ path, lesson }: { path: LearningPath; lesson: Lesson }) {
  const completed = useLearningStore((s) => s.completedLessons);
  const level = useLearningStore((s) => s.level);
  const markLessonComplete = useLearningStore((s) => s.markLessonComplete);
  const markLessonIncomplete = useLearningStore((s) => s.markLessonIncomplete);
  const setSelection = useLearningStore((s) => s.setSelection);
  const openTab = useTabStore((s) => s.openTab);
  const { copied, copy } = useCopy('Command copied', {
    failureMessage: 'Could not copy the command',
    flagMs: LESSON_MARK_MS,
  });

  const index = path.lessons.findIndex((l) => l.id === lesson.id);
  const done = pathDone(path, completed);
  const isComplete = completed.includes(lesson.id);
  const open = (l: Lesson | undefined) => {
    if (l) setSelection(path.id, l.id);
  };

  return (
    <section
      id="learning-lesson-panel"
      data-testid="learning-lesson-panel"
      className="min-w-0 flex-1 space-y-5 rounded-lg border border-border bg-surface p-5"
    >
      <div className="flex flex-wrap items-center gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-xs font-semibold uppercase tracking-wide text-accent">{path.title}</div>
          <div className="text-xs text-muted">
            Lesson {index + 1} of {path.lessons.length} · {done}/{path.lessons.length} complete
          </div>
        </div>
        <span className="inline-flex items-center gap-1 rounded-full border border-border px-2 py-0.5 text-xs text-muted">
          <Clock className="size-3" aria-hidden />
          {lesson.minutes} min
        </span>
      </div>

      <div aria-label="Lessons in this path" className="flex flex-wrap gap-2">
        {path.lessons.map((l, k) => {
          const lessonDone = completed.includes(l.id);
          const current = l.id === lesson.id;
          return (
            <button
              key={l.id}
              type="button"
              data-testid={`learning-lesson-${l.id}`}
              aria-current={current ? 'step' : undefined}
              onClick={() => open(l)}
              className={cn(
                'inline-flex items-center gap-2 rounded-md border px-2.5 py-1 text-xs',
                current
                  ? 'border-accent bg-accent/10 text-foreground'
                  : lessonDone
                    ? 'border-emerald-500/40 text-emerald-700 dark:text-emerald-400'
                    : 'border-border text-muted hover:text-foreground',
              )}
            >
              <span
                aria-hidden
                className={cn(
                  'flex size-5 items-center justify-center rounded-full text-[11px] font-semibold',
                  lessonDone ? 'bg-emerald-500 text-white' : 'bg-surface-hover',
                )}
              >
                {lessonDone ? <Check className="size-3" aria-hidden /> : k + 1}
              </span>
              <span className="max-w-[150px] truncate">
                <span className="sr-only">{`Lesson ${k + 1}: `}</span>
                {l.title}
              </span>
              {lessonDone ? <span className="sr-only">, complete</span> : null}
            </button>
          );
        })}
      </div>

      <div className="space-y-2">
        <h2 className="text-xl font-semibold">{lesson.title}</h2>
        <p className="text-sm text-muted">{lesson.summary}</p>
      </div>

      <div className="rounded-md border border-accent/30 bg-accent/5 p-3">
        <div className="text-xs font-semibold uppercase tracking-wide text-accent">Your goal</div>
        <p className="mt-1 text-sm">{lesson.goal}</p>
      </div>

      <div>
        <h3 className="text-sm font-semibold">What to do</h3>
        <ol className="mt-2 list-decimal space-y-1.5 pl-5 text-sm">
          {lesson.steps.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      </div>

      {lesson.command ? (
        <div className="rounded-md border border-border bg-surface-elevated p-3">
          <div className="flex items-center justify-between gap-2">
            <span className="text-xs font-semibold uppercase tracking-wide text-muted">Terminal equivalent</span>
            <button
              type="button"
              data-testid={`learning-copy-${lesson.id}`}
              aria-label="Copy command"
              onClick={() => void copy(lesson.command!)}
              className="inline-flex items-center gap-1 rounded px-2 py-0.5 text-xs text-muted hover:bg-surface-hover hover:text-foreground"
            >
              {copied ? (
                <Check className="size-3 text-emerald-500" aria-hidden />
              ) : (
                <Copy className="size-3" aria-hidden />
              )}
              {copied ? 'Copied' : 'Copy'}
            </button>
          </div>
          <pre className="mt-2 overflow-x-auto rounded bg-background px-3 py-2 font-mono text-xs">
            <code>{lesson.command}</code>
          </pre>
          {lesson.commandNote ? <p className="mt-2 text-xs text-muted">{lesson.commandNote}</p> : null}
        </div>
      ) : null}

      {level === 'advanced' && lesson.deepDive ? (
        <div className="rounded-md border border-violet-500/30 bg-violet-500/5 p-3">
          <div className="text-xs font-semibold uppercase tracking-wide text-violet-600 dark:text-violet-400">
            Advanced detail
          </div>
          <p className="mt-1 text-sm">{lesson.deepDive}</p>
        </div>
      ) : null}

      {lesson.action ? (
        <button
          type="button"
          data-testid="learning-action-open"
          onClick={() =>
            openTab({
              id: lesson.action!.tabId,
              title: lesson.action!.tabTitle,
              closable: lesson.action!.tabId !== 'overview',
            })
          }
          className="inline-flex items-center gap-2 rounded-md bg-accent px-3 py-1.5 text-sm font-medium text-accent-foreground hover:bg-accent-hover"
        >
          {lesson.action.label}
          <ArrowRight className="size-4" aria-hidden />
        </button>
      ) : null}

      {/* Keyed by lesson so each lesson's quiz starts unanswered. */}
      {lesson.check ? <LessonQuiz key={lesson.id} lessonId={lesson.id} check={lesson.check} /> : null}

      <div className="flex flex-wrap items-center gap-2 border-t border-border pt-4">
        <button
          type="button"
          data-testid={`learning-complete-${lesson.id}`}
          aria-pressed={isComplete}
          onClick={() => {
            if (isComplete) {
              markLessonIncomplete(lesson.id);
              return;
            }
            markLessonComplete(lesson.id);
            toast.success('Lesson complete. Progress is saved on this device.', { duration: LESSON_MARK_MS });
          }}
          className={cn(
            'inline-flex items-center gap-2 rounded-md px-3 py-1.5 text-sm font-medium',
            isComplete
              ? 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-400'
              : 'border border-border hover:bg-surface-hover',
          )}
        >
          <Check className="size-4" aria-hidden />
          {isComplete ? 'Completed' : 'Mark lesson complete'}
        </button>
        <div className="ml-auto flex gap-2">
          <button
            type="button"
            data-testid="learning-prev-lesson"
            disabled={index <= 0}
            onClick={() => open(path.lessons[index - 1])}
            className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-surface-hover disabled:opacity-40"
          >
            Previous
          </button>
          <button
            type="button"
            data-testid="learning-next-lesson"
            disabled={index >= path.lessons.length - 1}
            onClick={() => open(path.lessons[index + 1])}
            className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-surface-hover disabled:opacity-40"
          >
            Next
          </button>
        </div>
      </div>
    </section>
  );
}
