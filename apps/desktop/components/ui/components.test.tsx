import { useState } from 'react';
import type React from 'react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useClusterStore } from '@/stores/cluster-store';
import { useLearningStore } from '@/stores/learning-store';
import { useTabStore } from '@/stores/tab-store';
import { neighbourTab, tabForKey, AnimatedTabs } from './animated-tabs';
import { formatAnimatedNumber } from './animated-number';
import { ErrorBanner } from './error-banner';
import { ErrorBoundary } from './error-boundary';
import { detailsText, diagnosticReport, ErrorCard } from './error-card';
import { NotFoundState } from './not-found-state';
import { nameBarWidth, TableSkeleton } from './skeleton';
import { Tooltip, TooltipProvider } from './tooltip';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

// Every component that may show a tooltip needs the page frame's provider.
const renderUi = (ui: React.ReactElement) => render(<TooltipProvider>{ui}</TooltipProvider>);

// Focus as the Tab key moves it: the only focus that opens a tooltip.
function tabTo(element: HTMLElement) {
  fireEvent.keyDown(document.body, { key: 'Tab' });
  element.focus();
  fireEvent.keyUp(document.body, { key: 'Tab' });
}

afterEach(cleanup);
beforeEach(() => {
  useLearningStore.setState({ learningMode: true });
  useClusterStore.setState({ currentNamespace: 'default' });
  toast.success.mockReset();
  toast.error.mockReset();
});

describe('Tooltip', () => {
  it('renders the bare children when it has no content', () => {
    const { container } = render(
      <TooltipProvider>
        <Tooltip content="">
          <button type="button">target</button>
        </Tooltip>
      </TooltipProvider>,
    );
    expect(container.innerHTML).toBe('<button type="button">target</button>');
  });

  it.each([
    ['an eager tooltip', false],
    ['a lazy tooltip', true],
  ])('%s closes when a dialog opens over it, and stays with other changes', async (_, lazy) => {
    const { rerender } = renderUi(
      <Tooltip lazy={lazy} content="Open the logs">
        <button type="button">target</button>
      </Tooltip>,
    );
    act(() => tabTo(screen.getByRole('button')));
    await waitFor(() => expect(screen.queryAllByText('Open the logs').length).toBeGreaterThan(0));
    const note = document.createElement('div');
    act(() => document.body.append(note));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryAllByText('Open the logs').length).toBeGreaterThan(0);
    rerender(
      <TooltipProvider>
        <Tooltip lazy={lazy} content="Open the logs">
          <button type="button">target</button>
        </Tooltip>
        <div role="dialog" aria-label="Logs" />
      </TooltipProvider>,
    );
    await waitFor(() => expect(screen.queryAllByText('Open the logs')).toHaveLength(0));
    note.remove();
  });

  it.each([
    ['an eager tooltip', false],
    ['a lazy tooltip', true],
  ])('%s stays closed on focus the keyboard did not move (a dialog opening or closing)', async (_, lazy) => {
    renderUi(
      <Tooltip lazy={lazy} content="Open the logs">
        <button type="button">target</button>
      </Tooltip>,
    );
    act(() => screen.getByRole('button').focus());
    fireEvent.keyDown(document.body, { key: 'Escape' });
    act(() => screen.getByRole('button').blur());
    act(() => screen.getByRole('button').focus());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryAllByText('Open the logs')).toHaveLength(0);
    act(() => screen.getByRole('button').blur());
    act(() => tabTo(screen.getByRole('button')));
    await waitFor(() => expect(screen.queryAllByText('Open the logs').length).toBeGreaterThan(0));
  });

  it('closes when its control opens a menu, and does not open again while the menu shows', async () => {
    function MenuButton() {
      const [open, setOpen] = useState(false);
      return (
        <Tooltip content="Choose a context">
          <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
            target
          </button>
        </Tooltip>
      );
    }
    renderUi(<MenuButton />);
    const button = screen.getByRole('button');
    act(() => tabTo(button));
    await waitFor(() => expect(screen.queryAllByText('Choose a context').length).toBeGreaterThan(0));
    fireEvent.click(button);
    await waitFor(() => expect(screen.queryAllByText('Choose a context')).toHaveLength(0));
    act(() => button.blur());
    act(() => tabTo(button));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryAllByText('Choose a context')).toHaveLength(0);
    fireEvent.click(button);
    act(() => button.blur());
    act(() => tabTo(button));
    await waitFor(() => expect(screen.queryAllByText('Choose a context').length).toBeGreaterThan(0));
  });

  describe('lazy', () => {
    const lazyTip = (onClick?: () => void) =>
      renderUi(
        <Tooltip lazy content="Full name">
          <button type="button" onFocus={focused} onClick={onClick}>
            target
          </button>
        </Tooltip>,
      );
    const focused = vi.fn();
    const tip = () => screen.queryAllByText('Full name').length > 0;
    beforeEach(() => {
      vi.useFakeTimers();
      focused.mockReset();
    });
    afterEach(() => vi.useRealTimers());

    it('is the bare trigger until the pointer comes, then opens after the delay', () => {
      const { container } = lazyTip();
      expect(container.innerHTML).toBe('<button type="button">target</button>');
      fireEvent.pointerEnter(screen.getByRole('button'), { pointerType: 'mouse' });
      act(() => vi.advanceTimersByTime(150));
      expect(tip()).toBe(false);
      act(() => vi.advanceTimersByTime(100));
      expect(tip()).toBe(true);
    });

    it('arms at once on the pointer, so the press that follows reaches the trigger', () => {
      const pressed = vi.fn();
      lazyTip(pressed);
      const before = screen.getByRole('button');
      fireEvent.pointerEnter(before, { pointerType: 'mouse' });
      expect(before.isConnected).toBe(false);
      fireEvent.click(screen.getByRole('button'));
      expect(pressed).toHaveBeenCalledTimes(1);
    });

    it('stays closed when the pointer leaves before the delay', () => {
      lazyTip();
      fireEvent.pointerEnter(screen.getByRole('button'), { pointerType: 'mouse' });
      fireEvent.pointerLeave(screen.getByRole('button'), { pointerType: 'mouse' });
      act(() => vi.advanceTimersByTime(1000));
      expect(tip()).toBe(false);
    });

    it('opens at once on focus, which stays on the trigger, and runs its own handler once', () => {
      lazyTip();
      act(() => tabTo(screen.getByRole('button')));
      expect(tip()).toBe(true);
      expect(document.activeElement).toBe(screen.getByRole('button'));
      expect(focused).toHaveBeenCalledTimes(1);
    });
  });
});

describe('TableSkeleton', () => {
  it('varies the name bars of its rows', () => {
    renderUi(<TableSkeleton rows={10} />);
    const widths = screen.getAllByTestId('table-skeleton-name').map((bar) => bar.style.width);
    expect(widths).toEqual(['130px', '167px', '204px', '151px', '188px', '135px', '172px', '209px', '156px', '193px']);
    expect(nameBarWidth(3)).toBe(151);
  });
});

describe('NotFoundState', () => {
  it('titles itself with the kind and the quoted name', () => {
    renderUi(<NotFoundState resourceKind="Tab View" resourceName="gitops" />);
    expect(screen.getByRole('heading').textContent).toBe('Tab View "gitops" Not Found');
  });

  it('names the kind in lower case with the query and namespace', () => {
    renderUi(<NotFoundState resourceKind="Pod" searchQuery="api" onResetSearch={() => {}} />);
    expect(screen.getByText('No pod matching "api" was found in namespace "default".')).toBeTruthy();
    fireEvent.click(screen.getByText('Switch to All Namespaces'));
    expect(useClusterStore.getState().currentNamespace).toBe('all');
  });

  it('offers no switch to all namespaces when all are shown', () => {
    useClusterStore.setState({ currentNamespace: 'all' });
    renderUi(<NotFoundState />);
    expect(screen.queryByText('Switch to All Namespaces')).toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('Resource Not Found');
  });

  it('opens the overview and pods tabs', () => {
    useTabStore.setState({
      openTabs: [{ id: 'overview', title: 'Cluster Overview', closable: false }],
      activeTabId: 'overview',
    });
    renderUi(<NotFoundState />);
    fireEvent.click(screen.getByText('Pods'));
    expect(useTabStore.getState().activeTabId).toBe('pods');
    fireEvent.click(screen.getByText('Overview'));
    expect(useTabStore.getState().activeTabId).toBe('overview');
  });
});

describe('AnimatedTabs', () => {
  const tabs = [
    { id: 'a', label: 'A' },
    { id: 'b', label: 'B' },
    { id: 'c', label: 'C' },
  ];

  it.each([
    ['c', 1, 'a'],
    ['a', -1, 'c'],
    ['a', 1, 'b'],
  ] as const)('from %s by %i goes to %s', (from, step, to) => {
    expect(neighbourTab(tabs, from, step)).toBe(to);
  });

  it('selects with the arrow keys and marks the active tab', () => {
    const onChange = vi.fn();
    renderUi(<AnimatedTabs tabs={tabs} activeId="c" onChange={onChange} />);
    const active = screen.getByRole('tab', { selected: true });
    expect(active.id).toBe('tab-c');
    expect(active.getAttribute('tabindex')).toBe('0');
    fireEvent.keyDown(screen.getByRole('tablist'), { key: 'ArrowRight' });
    expect(onChange).toHaveBeenCalledWith('a');
  });

  it.each([
    ['b', 'ArrowRight', 'c'],
    ['b', 'ArrowLeft', 'a'],
    ['b', 'Home', 'a'],
    ['b', 'End', 'c'],
    ['b', 'Enter', undefined],
  ])('from %s the key %s selects %s', (from, key, to) => {
    expect(tabForKey(tabs, from, key)).toBe(to);
  });

  function Selectable({ first }: { first: string }) {
    const [active, setActive] = useState(first);
    return <AnimatedTabs tabs={tabs} activeId={active} onChange={setActive} />;
  }

  it.each([
    ['a', ['ArrowRight', 'ArrowRight', 'ArrowRight'], 'a'],
    ['b', ['End'], 'c'],
    ['c', ['Home', 'ArrowLeft'], 'c'],
  ])('from %s the keys %j leave focus on the selected tab %s', (first, keys, last) => {
    renderUi(<Selectable first={first} />);
    screen.getByRole('tab', { selected: true }).focus();
    for (const key of keys) {
      fireEvent.keyDown(document.activeElement!, { key });
      const focused = document.activeElement!;
      expect(focused.getAttribute('aria-selected')).toBe('true');
      expect(focused.getAttribute('tabindex')).toBe('0');
    }
    expect(document.activeElement!.id).toBe(`tab-${last}`);
  });
});

describe('AnimatedNumber text', () => {
  it.each([
    [42.5, 1, '', '42.5'],
    [42.5, 0, '', '43'],
    [12, 0, '%', '12%'],
  ])('%d with %i decimals and suffix "%s" reads %s', (value, decimals, suffix, text) => {
    expect(formatAnimatedNumber(value, decimals, '', suffix)).toBe(text);
  });
});

describe('ErrorCard', () => {
  it.each([false, true])('offers no retry without onRetry (compact %s)', (compact) => {
    renderUi(<ErrorCard compact={compact} />);
    expect(screen.queryByText('Retry')).toBeNull();
    expect(screen.queryByText('Retry Request')).toBeNull();
  });

  it('shows no traceback toggle without details', () => {
    renderUi(<ErrorCard />);
    expect(screen.queryByText('Technical Traceback & Diagnostics')).toBeNull();
  });

  it('uses the message of an error without a stack as details', () => {
    const error = new Error('exploded');
    error.stack = undefined;
    expect(detailsText(error)).toBe('exploded');
    expect(detailsText('plain text')).toBe('plain text');
    expect(detailsText(undefined)).toBeUndefined();
  });

  it('reports a retry that throws and keeps the card', async () => {
    renderUi(<ErrorCard onRetry={() => Promise.reject(new Error('still down'))} />);
    await act(async () => {
      fireEvent.click(screen.getByText('Retry Request'));
    });
    expect(toast.error).toHaveBeenCalledWith('Retry attempt failed');
    expect(screen.getByTestId('error-card')).toBeTruthy();
  });

  it('writes the diagnostic report as indented JSON', () => {
    const report = diagnosticReport(
      { code: 'X', title: 'T', message: 'M', details: undefined },
      new Date('2026-01-01T00:00:00.000Z'),
      'agent',
    );
    expect(report).toBe(
      JSON.stringify(
        {
          code: 'X',
          title: 'T',
          message: 'M',
          details: null,
          timestamp: '2026-01-01T00:00:00.000Z',
          userAgent: 'agent',
        },
        null,
        2,
      ),
    );
  });

  it('explains its error while learning mode is on', () => {
    renderUi(<ErrorCard code="K8S_FORBIDDEN" message="pods is forbidden" />);
    fireEvent.click(screen.getByTestId('error-explainer-toggle'));
    expect(screen.getByTestId('error-explanation-content').getAttribute('data-explanation')).toBe('forbidden');
  });
});

describe('ErrorBanner', () => {
  it('shows no Explain toggle while learning mode is off', () => {
    useLearningStore.setState({ learningMode: false });
    renderUi(<ErrorBanner message="timed out" code="TIMEOUT" />);
    expect(screen.queryByTestId('error-banner-explain')).toBeNull();
  });

  it('unfolds the explanation while learning mode is on', () => {
    renderUi(<ErrorBanner message="dial tcp: connection refused" onDismiss={() => {}} />);
    const toggle = screen.getByTestId('error-banner-explain');
    fireEvent.click(toggle);
    expect(toggle.textContent).toBe('Hide');
    expect(screen.getByTestId('error-explanation-content').getAttribute('data-explanation')).toBe('connection');
    expect(screen.getByLabelText('Dismiss notice')).toBeTruthy();
  });
});

describe('announcing errors', () => {
  it.each([
    ['the banner', <ErrorBanner key="banner" message="timed out" />],
    ['the card', <ErrorCard key="card" message="timed out" />],
    ['the compact card', <ErrorCard key="compact" compact message="timed out" />],
  ])('%s is an alert', (_name, ui) => {
    renderUi(ui);
    expect(screen.getByRole('alert').textContent).toContain('timed out');
  });
});

describe('ErrorBoundary', () => {
  it('keeps a crash inside and renders the children again on retry', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    function View() {
      if (broken) throw new Error('view exploded');
      return <p>view works</p>;
    }
    renderUi(
      <div>
        <p>frame</p>
        <ErrorBoundary>
          <View />
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByText('Component Render Error')).toBeTruthy();
    expect(screen.getByText('RENDER_CRASH')).toBeTruthy();
    expect(screen.getByText('frame')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith(
      '[Lumavane ErrorBoundary caught error]:',
      expect.any(Error),
      expect.anything(),
    );
    broken = false;
    await act(async () => {
      fireEvent.click(screen.getByText('Retry Request'));
    });
    expect(screen.getByText('view works')).toBeTruthy();
  });

  it('renders the given fallback', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function View(): never {
      throw new Error('x');
    }
    renderUi(
      <ErrorBoundary fallback={<p>fallback</p>}>
        <View />
      </ErrorBoundary>,
    );
    expect(screen.getByText('fallback')).toBeTruthy();
  });

  it('renders the children again after its secondary action', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    function View() {
      if (broken) throw new Error('view exploded');
      return <p>view works</p>;
    }
    const onClick = vi.fn(() => {
      broken = false;
    });
    renderUi(
      <ErrorBoundary secondaryAction={{ label: 'Leave', onClick }}>
        <View />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByText('Leave'));
    expect(onClick).toHaveBeenCalledOnce();
    expect(screen.getByText('view works')).toBeTruthy();
  });
});
