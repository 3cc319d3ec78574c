'use client';

import { BookOpen, Compass, X } from 'lucide-react';
import { create } from 'zustand';
import { levelEntry } from '@/features/learning/lib/learning-levels';
import { useLearningStore } from '@/stores/learning-store';
import { useTabStore } from '@/stores/tab-store';
import { tourForPage } from '../lib/guided-tours';
import { pageGuides } from '../lib/page-guides';

// Dismissals last as long as the page: a reload brings every strip back.
export const useDismissedGuides = create<{ pages: readonly string[]; dismiss: (page: string) => void }>()((set) => ({
  pages: [],
  dismiss: (page) => set((s) => ({ pages: [...s.pages, page] })),
}));

// The guide under the tab bar that explains the active page at the user's depth.
export function LearningContextStrip() {
  const activeTabId = useTabStore((s) => s.activeTabId);
  const openTab = useTabStore((s) => s.openTab);
  const learningMode = useLearningStore((s) => s.learningMode);
  const level = useLearningStore((s) => s.level);
  const completedTours = useLearningStore((s) => s.completedTours);
  const startTour = useLearningStore((s) => s.startTour);
  const setSelection = useLearningStore((s) => s.setSelection);
  const dismissed = useDismissedGuides((s) => s.pages.includes(activeTabId));
  const dismiss = useDismissedGuides((s) => s.dismiss);

  const guide = pageGuides[activeTabId];
  if (!learningMode || !guide || activeTabId === 'learning' || activeTabId === 'settings') return null;
  if (dismissed) return null;

  const tour = tourForPage(activeTabId);
  const toured = !!tour && completedTours.includes(tour.id);
  const depth = levelEntry(level);

  return (
    <div
      data-testid="learning-context-strip"
      role="note"
      aria-label={`${guide.title} learning guide`}
      className="flex flex-wrap items-start gap-3 border-b border-border bg-accent/5 px-4 py-2.5 text-sm"
    >
      <BookOpen className="mt-0.5 size-4 shrink-0 text-accent" aria-hidden />
      <div className="min-w-0 flex-1 space-y-1">
        <div className="text-xs font-semibold">
          <span className="text-accent">{depth.shortLabel} guide</span> · {guide.title}
        </div>
        <p className="text-xs text-muted">{guide[level]}</p>
        {level !== 'beginner' && guide.command ? (
          <code className="inline-block rounded bg-surface-elevated px-2 py-0.5 font-mono text-[11px]">
            {guide.command}
          </code>
        ) : null}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {tour ? (
          <button
            type="button"
            data-testid="learning-guide-me"
            aria-label={
              toured ? `Tour again Tour: replay the ${tour.title}` : `Guide me Tour: through the ${guide.title} page`
            }
            onClick={() => startTour(tour.id)}
            className="inline-flex items-center gap-1.5 rounded-md bg-accent px-2.5 py-1 text-xs font-medium text-accent-foreground hover:bg-accent-hover"
          >
            <Compass className="size-3.5" aria-hidden />
            {toured ? 'Tour again' : 'Guide me'}{' '}
            <span aria-hidden className="rounded bg-black/15 px-1 text-[10px]">
              Tour
            </span>
          </button>
        ) : null}
        <button
          type="button"
          data-testid="learning-context-open"
          onClick={() => {
            setSelection(guide.pathId, guide.lessonId ?? null);
            openTab({ id: 'learning', title: 'Learning Center', closable: true });
          }}
          className="rounded-md border border-border px-2.5 py-1 text-xs hover:bg-surface-hover"
        >
          {guide.lessonId ? 'Open lesson' : 'Open path'}
        </button>
        <button
          type="button"
          data-testid="learning-context-dismiss"
          aria-label="Dismiss this page guide"
          onClick={() => dismiss(activeTabId)}
          className="rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground"
        >
          <X className="size-3.5" aria-hidden />
        </button>
      </div>
    </div>
  );
}
