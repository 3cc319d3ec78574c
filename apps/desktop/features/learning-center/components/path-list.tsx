'use client';

import { Boxes, Compass, Database, Network, Shield, Wrench, type LucideIcon } from 'lucide-react';
import { cn } from '@/lib/cn';
import type { LearningPath, PathIcon } from '../lib/lesson-types';
import { pathDone } from '../lib/learning-rules';

export const pathIcons: Record<PathIcon, LucideIcon> = {
  compass: Compass,
  boxes: Boxes,
  network: Network,
  database: Database,
  wrench: Wrench,
  shield: Shield,
};

// The paths as cards: a sideways-scrolling row on narrow windows, a sticky
// column from the xl width.
export function PathList({
  paths,
  activeId,
  completed,
  onChoose,
}: {
  paths: readonly LearningPath[];
  activeId: string;
  completed: readonly string[];
  onChoose: (id: string) => void;
}) {
  return (
    <nav
      data-testid="learning-path-list"
      aria-label="Learning paths"
      className="flex snap-x gap-3 overflow-x-auto pb-2 xl:sticky xl:top-0 xl:w-[300px] xl:shrink-0 xl:flex-col xl:self-start xl:overflow-visible"
    >
      {paths.map((path) => {
        const Icon = pathIcons[path.icon];
        const done = pathDone(path, completed);
        const n = path.lessons.length;
        const active = path.id === activeId;
        return (
          <button
            key={path.id}
            type="button"
            data-testid={`learning-path-card-${path.id}`}
            aria-current={active ? 'true' : undefined}
            onClick={() => onChoose(path.id)}
            className={cn(
              'w-64 shrink-0 snap-start rounded-lg border p-3 text-left xl:w-full',
              active ? 'border-accent bg-accent/5' : 'border-border bg-surface hover:bg-surface-hover',
            )}
          >
            <div className="flex items-center gap-2">
              <Icon className={cn('size-4', active ? 'text-accent' : 'text-muted')} aria-hidden />
              <span className="text-sm font-semibold">{path.title}</span>
            </div>
            <p className="mt-1 line-clamp-2 text-xs text-muted">{path.description}</p>
            <div className="mt-2 flex items-center gap-2">
              <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-surface-hover">
                <div className="h-full bg-emerald-500" style={{ width: `${n ? Math.round((100 * done) / n) : 0}%` }} />
              </div>
              <span className="text-[11px] text-muted">
                {done}/{n}
              </span>
            </div>
          </button>
        );
      })}
    </nav>
  );
}
