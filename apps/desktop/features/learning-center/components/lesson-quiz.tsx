'use client';

import { useState } from 'react';
import { cn } from '@/lib/cn';
import type { LessonCheck } from '../lib/lesson-types';

// A self-check: any option can be chosen at any time; the answer is not kept
// and does not complete the lesson.
export function LessonQuiz({ lessonId, check }: { lessonId: string; check: LessonCheck }) {
  const [chosen, setChosen] = useState<string | null>(null);
  const answered = chosen !== null;
  const right = chosen === check.correctOptionId;
  return (
    <div data-testid={`learning-quiz-${lessonId}`} className="rounded-md border border-border p-4">
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">Check yourself</h3>
        {answered ? (
          <span
            className={cn(
              'text-xs font-medium',
              right ? 'text-emerald-600 dark:text-emerald-400' : 'text-amber-600 dark:text-amber-400',
            )}
          >
            {right ? 'Correct' : 'Try another answer'}
          </span>
        ) : null}
      </div>
      <p className="mt-2 text-sm">{check.question}</p>
      <div className="mt-3 space-y-2">
        {check.options.map((option, i) => {
          const isCorrect = option.id === check.correctOptionId;
          const isChosen = option.id === chosen;
          return (
            <button
              key={option.id}
              type="button"
              data-testid={`learning-quiz-option-${lessonId}-${option.id}`}
              aria-pressed={isChosen}
              onClick={() => setChosen(option.id)}
              className={cn(
                'flex w-full items-center gap-3 rounded-md border px-3 py-2 text-left text-sm',
                answered && isCorrect
                  ? 'border-emerald-500/60 bg-emerald-500/10'
                  : answered && isChosen
                    ? 'border-rose-500/60 bg-rose-500/10'
                    : 'border-border hover:bg-surface-hover',
              )}
            >
              <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-surface-hover text-xs font-semibold">
                {'ABC'[i]}
              </span>
              {option.label}
            </button>
          );
        })}
      </div>
      <p aria-live="polite" className="mt-3 text-sm text-muted">
        {answered ? check.explanation : null}
      </p>
    </div>
  );
}
