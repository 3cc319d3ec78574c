import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

import { toast } from 'sonner';
import { navigationGroups } from '@/features/app-frame/lib/navigation';
import { learningPaths } from '@/features/learning-center/lib/learning-paths';
import { useLearningStore } from '@/stores/learning-store';
import { useTabStore } from '@/stores/tab-store';
import { GuidedTourOverlay } from './components/guided-tour-overlay';
import { LearningContextStrip, useDismissedGuides } from './components/learning-context-strip';
import { guidedTours } from './lib/guided-tours';
import { pageGuides } from './lib/page-guides';

const learningInitial = useLearningStore.getState();
const tabsInitial = useTabStore.getState();
const strip = () => screen.queryByTestId('learning-context-strip');
const onTab = (id: string) => act(() => useTabStore.setState({ activeTabId: id }));

beforeEach(() => {
  vi.clearAllMocks();
  useLearningStore.setState(learningInitial, true);
  useTabStore.setState(tabsInitial, true);
  useDismissedGuides.setState({ pages: [] });
});
afterEach(cleanup);

describe('page guides', () => {
  it('point at real tabs and real lessons of their paths', () => {
    const tabs = new Set(navigationGroups.flatMap((g) => g.items.map((i) => i.id)));
    for (const [page, guide] of Object.entries(pageGuides)) {
      expect(tabs.has(page), page).toBe(true);
      const path = learningPaths.find((p) => p.id === guide.pathId);
      expect(path, page).toBeDefined();
      if (guide.lessonId) expect(path!.lessons.map((l) => l.id)).toContain(guide.lessonId);
    }
    for (const tour of guidedTours) expect(pageGuides[tour.pageId], tour.id).toBeDefined();
  });

  it.each([
    ['learning mode off', () => useLearningStore.setState({ learningMode: false }), 'pods'],
    ['the settings tab', () => {}, 'settings'],
    ['the learning tab', () => {}, 'learning'],
  ])('shows no strip with %s', (_, arrange, tab) => {
    arrange();
    render(<LearningContextStrip />);
    onTab(tab);
    expect(strip()).toBeNull();
  });

  it('shows the paragraph of the level and the command above the easy depth', () => {
    render(<LearningContextStrip />);
    onTab('pods');
    expect(strip()!.getAttribute('aria-label')).toBe('Pods learning guide');
    expect(strip()!.textContent).toContain(`Easy guide · Pods${pageGuides.pods!.beginner}`);
    expect(strip()!.textContent).not.toContain('kubectl get pods -A -o wide');
    act(() => useLearningStore.setState({ level: 'intermediate' }));
    expect(strip()!.textContent).toContain(pageGuides.pods!.intermediate);
    expect(strip()!.textContent).toContain('kubectl get pods -A -o wide');
  });

  it('starts the page tour, and offers it again once finished', () => {
    render(<LearningContextStrip />);
    onTab('pods');
    expect(screen.getByTestId('learning-guide-me').textContent).toContain('Guide me');
    fireEvent.click(screen.getByTestId('learning-guide-me'));
    expect(useLearningStore.getState().activeTourId).toBe('pods-tour');
    act(() => useLearningStore.getState().markTourComplete('pods-tour'));
    expect(screen.getByTestId('learning-guide-me').textContent).toContain('Tour again');
    expect(screen.getByTestId('learning-guide-me').getAttribute('aria-label')).toBe(
      'Tour again Tour: replay the Pods page tour',
    );
  });

  it('opens the lesson of the page in the Learning Center', () => {
    render(<LearningContextStrip />);
    onTab('services');
    fireEvent.click(screen.getByTestId('learning-context-open'));
    expect(useLearningStore.getState()).toMatchObject({
      selectedPathId: 'networking',
      selectedLessonId: 'services-give-one-address',
    });
    expect(useTabStore.getState().activeTabId).toBe('learning');
  });

  it('dismisses the strip of one page only', () => {
    render(<LearningContextStrip />);
    onTab('pods');
    fireEvent.click(screen.getByTestId('learning-context-dismiss'));
    expect(strip()).toBeNull();
    onTab('services');
    expect(strip()).not.toBeNull();
    onTab('pods');
    expect(strip()).toBeNull();
  });
});

describe('guided tour overlay', () => {
  it('walks a tour whose targets are missing and finishes it', () => {
    render(<GuidedTourOverlay />);
    act(() => useLearningStore.getState().startTour('pods-tour'));
    expect(screen.queryByTestId('guided-tour-highlight')).toBeNull();
    expect(screen.getByTestId('guided-tour-card').textContent).toContain('This section is not visible right now.');
    expect(screen.getByTestId('guided-tour-step-label').textContent).toBe('Step 1 of 3');
    expect(screen.getByTestId('guided-tour-back')).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.click(screen.getByTestId('guided-tour-next'));
    expect(screen.getByTestId('guided-tour-next').textContent).toBe('Finish');
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(screen.getByTestId('guided-tour-step-label').textContent).toBe('Step 2 of 3');
    fireEvent.click(screen.getByTestId('guided-tour-next'));
    fireEvent.click(screen.getByTestId('guided-tour-next'));
    expect(useLearningStore.getState()).toMatchObject({ activeTourId: null, completedTours: ['pods-tour'] });
    expect(toast.success).toHaveBeenCalledWith('Walkthrough complete');
    expect(screen.queryByTestId('guided-tour-overlay')).toBeNull();
  });

  it('highlights a present target and ends on Escape without finishing, giving focus back', () => {
    const target = document.createElement('div');
    target.setAttribute('data-tour', 'pods-search');
    target.getBoundingClientRect = () => ({ top: 100, left: 200, width: 300, height: 40 }) as DOMRect;
    const before = document.createElement('button');
    document.body.append(target, before);
    before.focus();
    render(<GuidedTourOverlay />);
    act(() => useLearningStore.getState().startTour('pods-tour'));
    const highlight = screen.getByTestId('guided-tour-highlight');
    expect([highlight.style.top, highlight.style.left, highlight.style.width]).toEqual(['94px', '194px', '312px']);
    expect(document.activeElement).toBe(screen.getByTestId('guided-tour-card'));
    const onPage = vi.fn();
    window.addEventListener('keydown', onPage);
    fireEvent.keyDown(window, { key: 'Escape' });
    window.removeEventListener('keydown', onPage);
    expect(onPage).not.toHaveBeenCalled();
    expect(useLearningStore.getState()).toMatchObject({ activeTourId: null, completedTours: [] });
    expect(document.activeElement).toBe(before);
    target.remove();
    before.remove();
  });

  it('keeps Tab inside the card', () => {
    render(<GuidedTourOverlay />);
    act(() => useLearningStore.getState().startTour('overview-tour'));
    const next = screen.getByTestId('guided-tour-next');
    next.focus();
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByTestId('guided-tour-close'));
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(next);
  });
});
