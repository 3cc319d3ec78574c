import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

import { toast } from 'sonner';
import { useLearningStore } from '@/stores/learning-store';
import { useTabStore } from '@/stores/tab-store';
import { LearningCenterView } from './components/learning-center-view';

const learningInitial = useLearningStore.getState();
const tabsInitial = useTabStore.getState();

beforeEach(() => {
  useLearningStore.setState(learningInitial, true);
  useTabStore.setState(tabsInitial, true);
});
afterEach(cleanup);

const panel = () => screen.getByTestId('learning-lesson-panel');

describe('Learning Center', () => {
  it('opens a fresh profile at the first lesson with empty progress', () => {
    render(<LearningCenterView />);
    expect(screen.getByTestId('learning-progress').textContent).toContain('0 of 21 lessons complete');
    expect(screen.getByTestId('learning-progress').textContent).toContain('0/6 paths');
    expect(screen.getByTestId('learning-progress').textContent).toContain('~78 min');
    expect(within(panel()).getByRole('heading', { level: 2 }).textContent).toBe('A cluster is a shared computer');
    expect(screen.getByTestId('learning-path-card-first-steps').getAttribute('aria-current')).toBe('true');
  });

  it('completes a lesson, counts it, and moves on with Next', () => {
    render(<LearningCenterView />);
    fireEvent.click(screen.getByTestId('learning-complete-what-is-a-cluster'));
    expect(toast.success).toHaveBeenCalledWith('Lesson complete. Progress is saved on this device.', {
      duration: 1800,
    });
    expect(screen.getByTestId('learning-complete-what-is-a-cluster').textContent).toContain('Completed');
    expect(screen.getByTestId('learning-progress').textContent).toContain('1 of 21 lessons complete');
    expect(screen.getByTestId('learning-progress').textContent).toContain('5%');
    expect(screen.getByTestId('learning-prev-lesson')).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByTestId('learning-next-lesson'));
    expect(within(panel()).getByRole('heading', { level: 2 }).textContent).toBe('Everything is a recorded object');
  });

  it('opens a closable tab for a lesson action, but the overview stays fixed', () => {
    render(<LearningCenterView />);
    fireEvent.click(screen.getByTestId('learning-action-open'));
    expect(useTabStore.getState().openTabs.find((t) => t.id === 'overview')?.closable).toBe(false);
    fireEvent.click(screen.getByTestId('learning-path-card-workloads'));
    fireEvent.click(screen.getByTestId('learning-action-open'));
    expect(useTabStore.getState().activeTabId).toBe('pods');
    expect(useTabStore.getState().openTabs.find((t) => t.id === 'pods')?.closable).toBe(true);
  });

  it('marks the quiz answer and restarts the quiz on another lesson', () => {
    render(<LearningCenterView />);
    fireEvent.click(screen.getByTestId('learning-quiz-option-what-is-a-cluster-b'));
    const quiz = screen.getByTestId('learning-quiz-what-is-a-cluster');
    expect(quiz.textContent).toContain('Try another answer');
    fireEvent.click(screen.getByTestId('learning-quiz-option-what-is-a-cluster-a'));
    expect(quiz.textContent).toContain('Correct');
    fireEvent.click(screen.getByTestId('learning-lesson-everything-is-a-resource'));
    expect(screen.getByTestId('learning-quiz-everything-is-a-resource').textContent).not.toMatch(/Correct|Try another/);
    expect(useLearningStore.getState().completedLessons).toEqual([]);
  });

  it('shows the deeper note only at the advanced depth', () => {
    render(<LearningCenterView />);
    expect(panel().textContent).not.toContain('Advanced detail');
    fireEvent.click(screen.getByTestId('learning-level-advanced'));
    expect(panel().textContent).toContain('Advanced detail');
  });

  it('filters the glossary and expands one card at a time', () => {
    render(<LearningCenterView />);
    fireEvent.click(screen.getByRole('tab', { name: 'Glossary' }));
    fireEvent.click(screen.getByTestId('learning-glossary-category-storage'));
    expect(screen.getByTestId('learning-glossary').textContent).toContain('4 of 46 terms');
    fireEvent.change(screen.getByTestId('learning-glossary-search'), { target: { value: 'nothing-like-this' } });
    expect(screen.getByTestId('learning-glossary-empty')).toBeTruthy();
    fireEvent.click(screen.getByTestId('learning-glossary-category-all'));
    fireEvent.change(screen.getByTestId('learning-glossary-search'), { target: { value: '' } });
    fireEvent.click(screen.getByTestId('learning-glossary-term-pod'));
    expect(screen.getByTestId('learning-glossary-term-pod').getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(screen.getByTestId('learning-glossary-term-service'));
    expect(screen.getByTestId('learning-glossary-term-pod').getAttribute('aria-expanded')).toBe('false');
    expect(screen.getByTestId('learning-glossary').textContent).toContain('Think of it as:');
  });
});
