import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AgeText } from '@/components/ui/age-text';
import { ageSince, formatAge } from './age';

describe('formatAge', () => {
  it.each([
    [-5, '0s'],
    [0, '0s'],
    [59_999, '59s'],
    [60_000, '1m'],
    [3_599_999, '59m'],
    [3_600_000, '1h'],
    [86_399_999, '23h'],
    [86_400_000, '1d'],
    [12 * 86_400_000 + 5, '12d'],
  ])('%i ms reads %s', (ms, text) => {
    expect(formatAge(ms)).toBe(text);
  });

  it.each([
    [undefined, 'listed'],
    ['', 'listed'],
    ['not a date', 'listed'],
    ['2026-12-16T10:00:00Z', '2m'],
  ])('since %s reads %s', (timestamp, text) => {
    expect(ageSince(timestamp, Date.parse('2026-12-16T10:02:30Z'), 'listed')).toBe(text);
  });
});

describe('AgeText', () => {
  afterEach(() => vi.useRealTimers());

  it('moves on with the clock after the row was listed', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-16T10:00:08Z'));
    render(
      <span data-testid="age">
        <AgeText since="2026-12-16T10:00:00Z" fallback="8s" />
      </span>,
    );
    expect(screen.getByTestId('age').textContent).toBe('8s');
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByTestId('age').textContent).toBe('1m');
  });
});
