import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dragRegionHandlers, startsWindowDrag } from './drag-region';

afterEach(() => {
  cleanup();
  delete window.__LUMAVANE__;
});

function Bar() {
  return (
    <header data-testid="bar" {...dragRegionHandlers}>
      <span data-testid="title">Lumavane</span>
      <button type="button">
        <svg data-testid="icon" />
      </button>
      <div role="combobox" aria-controls="list" aria-expanded="false" data-testid="switcher" />
    </header>
  );
}

function desktop() {
  const controls = { startDragging: vi.fn(async () => null), toggleMaximize: vi.fn(async () => null) };
  window.__LUMAVANE__ = { core: { invoke: vi.fn() }, event: { listen: vi.fn() }, window: controls };
  return controls;
}

describe('window drag region', () => {
  it.each([
    ['the bar itself', 'bar', true],
    ['plain text on it', 'title', true],
    ['an icon inside a button', 'icon', false],
    ['a selector', 'switcher', false],
  ])('a press on %s moves the window: %s', (_, testId, moves) => {
    render(<Bar />);
    expect(startsWindowDrag(screen.getByTestId(testId), screen.getByTestId('bar'))).toBe(moves);
  });

  it('starts a drag on a press and toggles maximize on a double click, in the desktop program', () => {
    const controls = desktop();
    render(<Bar />);
    fireEvent.mouseDown(screen.getByTestId('title'), { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByTestId('icon'), { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByTestId('bar'), { button: 2, detail: 1 });
    expect(controls.startDragging).toHaveBeenCalledTimes(1);
    fireEvent.doubleClick(screen.getByTestId('bar'));
    expect(controls.toggleMaximize).toHaveBeenCalledTimes(1);
  });

  it('does nothing in a browser', () => {
    render(<Bar />);
    expect(() => fireEvent.mouseDown(screen.getByTestId('bar'), { button: 0, detail: 1 })).not.toThrow();
    expect(() => fireEvent.doubleClick(screen.getByTestId('bar'))).not.toThrow();
  });
});
