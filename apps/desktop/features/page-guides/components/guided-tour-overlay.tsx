'use client';

import { X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { cn } from '@/lib/cn';
import { useLearningStore } from '@/stores/learning-store';
import { usePreferencesStore } from '@/stores/preferences-store';
import { tourById, type GuidedTour } from '../lib/guided-tours';
import { INITIAL_CARD_HEIGHT, cardBox, highlightBox, isVisibleBox, type Box } from '../lib/tour-placement';

const FOCUSABLE =
  'button:not([disabled]), a[href], input:not([disabled]), select, textarea, [tabindex]:not([tabindex="-1"])';

const boxOf = (element: Element): Box => {
  const r = element.getBoundingClientRect();
  return { top: r.top, left: r.left, width: r.width, height: r.height };
};

const viewSize = () => ({ width: window.innerWidth, height: window.innerHeight });

// Shown while a tour runs: the highlighted element and the step card.
export function GuidedTourOverlay() {
  const tour = tourById(useLearningStore((s) => s.activeTourId));
  // Keyed by tour, so each tour starts at its first step.
  return tour ? <RunningTour key={tour.id} tour={tour} /> : null;
}

function RunningTour({ tour }: { tour: GuidedTour }) {
  const closeTour = useLearningStore((s) => s.closeTour);
  const markTourComplete = useLearningStore((s) => s.markTourComplete);
  const reducedMotion = usePreferencesStore((s) => s.reducedMotion);
  const [index, setIndex] = useState(0);
  const [target, setTarget] = useState<Box | null>(null);
  const [view, setView] = useState(viewSize);
  const [cardHeight, setCardHeight] = useState(INITIAL_CARD_HEIGHT);
  const card = useRef<HTMLDivElement>(null);
  const step = tour.steps[index];
  const last = index === tour.steps.length - 1;

  // Focus goes back where it was when the tour began (read while rendering,
  // before the card takes it).
  const [focusedBefore] = useState(() => document.activeElement as HTMLElement | null);
  useEffect(() => () => focusedBefore?.focus?.(), [focusedBefore]);

  // Find the step's element, bring it into view and keep measuring it.
  useEffect(() => {
    if (!step) return;
    const element = document.querySelector(step.target);
    const measure = () => {
      setView(viewSize());
      const box = element ? boxOf(element) : null;
      setTarget(isVisibleBox(box) ? box : null);
    };
    element?.scrollIntoView?.({ block: 'center', behavior: reducedMotion ? 'auto' : 'smooth' });
    const frame = requestAnimationFrame(measure);
    const settle = setTimeout(measure, reducedMotion ? 50 : 450);
    const resize = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    if (element) resize?.observe(element);
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    measure();
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(settle);
      resize?.disconnect();
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
    };
  }, [step, reducedMotion]);

  useLayoutEffect(() => {
    if (card.current) setCardHeight(card.current.offsetHeight || INITIAL_CARD_HEIGHT);
    card.current?.focus();
  }, [index, target]);

  const next = useCallback(() => {
    if (!last) {
      setIndex((i) => i + 1);
      return;
    }
    markTourComplete(tour.id);
    toast.success('Walkthrough complete');
  }, [last, markTourComplete, tour.id]);
  const back = useCallback(() => setIndex((i) => Math.max(0, i - 1)), []);

  // Caught before other handlers, so the page under the tour does not react.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        closeTour();
      } else if (event.key === 'ArrowRight') {
        event.preventDefault();
        event.stopPropagation();
        next();
      } else if (event.key === 'ArrowLeft') {
        event.preventDefault();
        event.stopPropagation();
        back();
      } else if (event.key === 'Tab') {
        event.preventDefault();
        event.stopPropagation();
        const items = card.current ? [...card.current.querySelectorAll<HTMLElement>(FOCUSABLE)] : [];
        if (items.length === 0) {
          card.current?.focus();
          return;
        }
        const at = items.indexOf(document.activeElement as HTMLElement);
        const to = event.shiftKey
          ? at <= 0
            ? items.length - 1
            : at - 1
          : at === -1 || at === items.length - 1
            ? 0
            : at + 1;
        items[to]?.focus();
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [closeTour, next, back]);

  if (!step) return null;
  const place = cardBox(target, view, cardHeight);
  const frame = target ? highlightBox(target) : null;
  const titleId = `guided-tour-title-${index}`;
  const bodyId = `guided-tour-body-${index}`;

  return (
    <div data-testid="guided-tour-overlay" className="fixed inset-0 z-[1100]">
      <div className={cn('absolute inset-0', frame ? '' : 'bg-[rgba(3,7,18,0.72)]')} onClick={closeTour} aria-hidden />
      {frame ? (
        <div
          data-testid="guided-tour-highlight"
          className={cn(
            'pointer-events-none absolute rounded-lg ring-2 ring-accent',
            !reducedMotion && 'transition-all',
          )}
          style={{ ...frame, boxShadow: '0 0 0 9999px rgba(3, 7, 18, 0.72)' }}
        />
      ) : null}
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        tabIndex={-1}
        data-testid="guided-tour-card"
        className="absolute space-y-3 overflow-y-auto rounded-xl border border-border bg-surface-elevated p-5 shadow-2xl outline-none"
        style={{ top: place.top, left: place.left, width: place.width, maxHeight: view.height - 28 }}
      >
        <div className="flex items-start justify-between gap-3">
          <div>
            <div className="text-[11px] font-semibold uppercase tracking-wide text-accent">Guided tour</div>
            <div className="text-sm font-semibold">{tour.title}</div>
          </div>
          <button
            type="button"
            data-testid="guided-tour-close"
            aria-label="End guided tour"
            onClick={closeTour}
            className="rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground"
          >
            <X className="size-4" aria-hidden />
          </button>
        </div>
        <div className="flex items-center gap-3">
          <span data-testid="guided-tour-step-label" className="text-xs text-muted">
            Step {index + 1} of {tour.steps.length}
          </span>
          <span className="flex gap-1" aria-hidden>
            {tour.steps.map((s, i) => (
              <span
                key={s.target}
                className={cn(
                  'h-1.5 rounded-full',
                  i === index ? 'w-5 bg-accent' : i < index ? 'w-1.5 bg-emerald-500' : 'w-1.5 bg-surface-hover',
                )}
              />
            ))}
          </span>
        </div>
        <div aria-live="polite" className="space-y-1">
          <h2 id={titleId} className="text-base font-semibold">
            {step.title}
          </h2>
          <p id={bodyId} className="text-sm text-muted">
            {step.body}
          </p>
          {target ? null : (
            <p className="text-xs text-amber-700 dark:text-amber-400">
              This section is not visible right now. You can continue to the next step, and the guidance will still
              apply when the data loads.
            </p>
          )}
        </div>
        <div className="flex items-center gap-2 pt-1">
          <button
            type="button"
            data-testid="guided-tour-skip"
            onClick={closeTour}
            className="text-xs text-muted hover:text-foreground"
          >
            Skip tour
          </button>
          <div className="ml-auto flex gap-2">
            <button
              type="button"
              data-testid="guided-tour-back"
              disabled={index === 0}
              onClick={back}
              className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-surface-hover disabled:opacity-40"
            >
              Back
            </button>
            <button
              type="button"
              data-testid="guided-tour-next"
              onClick={next}
              className="rounded-md bg-accent px-3 py-1.5 text-sm font-medium text-accent-foreground hover:bg-accent-hover"
            >
              {last ? 'Finish' : 'Next'}
            </button>
          </div>
        </div>
        <p className="text-[11px] text-muted">Use arrow keys to move, Esc to exit.</p>
      </div>
    </div>
  );
}
