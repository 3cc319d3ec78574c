'use client';

import { GraduationCap } from 'lucide-react';
import { cn } from '@/lib/cn';
import { useLearningStore } from '@/stores/learning-store';
import { learningLevels, levelEntry } from '../lib/learning-levels';
import { Switch } from './switch';

// Learning mode and the explanation depth: compact in the Learning Center,
// in full in the settings view.
export function LearningControls({
  testIdPrefix = 'learning',
  className,
  compact = false,
}: {
  testIdPrefix?: string;
  className?: string;
  compact?: boolean;
}) {
  const learningMode = useLearningStore((s) => s.learningMode);
  const level = useLearningStore((s) => s.level);
  const setLearningMode = useLearningStore((s) => s.setLearningMode);
  const setLevel = useLearningStore((s) => s.setLevel);

  const line = compact
    ? learningMode
      ? 'Guides on'
      : 'Guides off'
    : learningMode
      ? 'Plain-language guides and field help are shown while you work.'
      : 'Contextual guides are hidden. The Learning Center stays available.';

  return (
    <div
      data-testid={`${testIdPrefix}-controls`}
      className={cn('rounded-lg border border-border bg-surface p-4', compact ? 'space-y-3' : 'space-y-4', className)}
    >
      <div className="flex items-center gap-3">
        <GraduationCap className="size-5 shrink-0 text-accent" aria-hidden />
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold">Learning mode</div>
          <div className="text-xs text-muted">{line}</div>
        </div>
        <Switch
          checked={learningMode}
          onChange={setLearningMode}
          label="Learning mode"
          testId={`${testIdPrefix}-mode-toggle`}
        />
      </div>
      <div
        role="group"
        aria-label="Explanation depth"
        className="grid grid-cols-3 gap-1 rounded-md bg-surface-hover p-1"
      >
        {learningLevels.map((entry) => (
          <button
            key={entry.level}
            type="button"
            aria-pressed={entry.level === level}
            data-testid={`${testIdPrefix}-level-${entry.level}`}
            onClick={() => setLevel(entry.level)}
            className={cn(
              'rounded px-2 py-1 text-xs font-medium transition-colors',
              entry.level === level
                ? 'bg-surface-elevated text-foreground shadow-sm'
                : 'text-muted hover:text-foreground',
            )}
          >
            {entry.shortLabel}
          </button>
        ))}
      </div>
      {compact ? null : <p className="text-xs text-muted">{levelEntry(level).description}</p>}
    </div>
  );
}
