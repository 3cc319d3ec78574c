import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type React from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TooltipProvider } from '@/components/ui/tooltip';
import { SEARCH_FOCUS_DELAY_MS } from './components/yaml-search';
import { YamlViewer, type YamlViewerProps } from './components/yaml-viewer';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const viewer = (props: Partial<YamlViewerProps> = {}) => {
  const full: YamlViewerProps = {
    yaml: 'apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\n',
    isLoading: false,
    onCopy: vi.fn(),
    onDownload: vi.fn(),
    copiedYaml: false,
    ...props,
  };
  const ui = (p: YamlViewerProps): React.ReactElement => (
    <TooltipProvider>
      <YamlViewer {...p} />
    </TooltipProvider>
  );
  const result = render(ui(full));
  return {
    ...result,
    props: full,
    rerender: (next: Partial<YamlViewerProps>) => result.rerender(ui({ ...full, ...next })),
  };
};

// A config map of about 1 MiB: 20,000 data lines.
const largeYaml = () =>
  [
    'apiVersion: v1',
    'kind: ConfigMap',
    'data:',
    ...Array.from({ length: 20_000 }, (_, i) => `  key-${i}: value ${i} ${'x'.repeat(32)}`),
  ].join('\n');

const lineNumbers = () => screen.getAllByTestId('yaml-line-number').map((n) => Number(n.textContent));

describe('YamlViewer', () => {
  it('names the file and reports lines and UTF-8 bytes', () => {
    viewer({ yaml: 'a: grüße\n', resourceName: 'web' });
    expect(screen.getByText('web.yaml')).toBeTruthy();
    expect(screen.getByTestId('yaml-viewer-size').textContent).toBe('2 lines • 11 bytes');
    expect(lineNumbers()).toEqual([1, 2]);
  });

  it('renders no lines for an empty text', () => {
    viewer({ yaml: '' });
    expect(screen.getByText('manifest.yaml')).toBeTruthy();
    expect(screen.queryAllByTestId('yaml-line')).toHaveLength(0);
    expect(screen.getByTestId('yaml-viewer-size').textContent).toBe('0 lines • 0 bytes');
  });

  it('shows the spinner and disables the actions while loading', () => {
    viewer({ isLoading: true, onRetry: vi.fn() });
    expect(screen.getByText('Fetching live manifest from cluster...')).toBeTruthy();
    for (const label of ['Re-fetch YAML manifest from cluster', 'Download YAML to file', 'Copy YAML to clipboard']) {
      expect((screen.getByLabelText(label) as HTMLButtonElement).disabled).toBe(true);
    }
  });

  it('offers re-fetch only with a callback and passes the actions on', () => {
    const { props, rerender } = viewer();
    expect(screen.queryByLabelText('Re-fetch YAML manifest from cluster')).toBeNull();
    const onRetry = vi.fn();
    rerender({ onRetry, copiedYaml: true });
    fireEvent.click(screen.getByLabelText('Re-fetch YAML manifest from cluster'));
    fireEvent.click(screen.getByLabelText('Download YAML to file'));
    fireEvent.click(screen.getByLabelText('Copy YAML to clipboard'));
    expect(
      [onRetry, props.onDownload, props.onCopy].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length),
    ).toEqual([1, 1, 1]);
    expect(screen.getByLabelText('Copy YAML to clipboard').textContent).toBe('Copied');
  });

  it('toggles word wrap', () => {
    viewer();
    fireEvent.click(screen.getByLabelText('Disable Word Wrap'));
    expect(screen.getByLabelText('Enable Word Wrap')).toBeTruthy();
  });

  it('searches literally, counts matching lines and marks every occurrence', () => {
    vi.useFakeTimers();
    viewer({ yaml: 'a.b: a.b\naxb: 1\nc: A.B' });
    fireEvent.click(screen.getByLabelText('Search in YAML'));
    const field = screen.getByPlaceholderText('Find in YAML...');
    act(() => vi.advanceTimersByTime(SEARCH_FOCUS_DELAY_MS));
    expect(document.activeElement).toBe(field);

    fireEvent.change(field, { target: { value: 'a.b' } });
    expect(screen.getByTestId('yaml-match-count').textContent).toBe('2 matches');
    const matched = screen.getAllByTestId('yaml-line').map((line) => line.dataset.matched === 'true');
    expect(matched).toEqual([true, false, true]);
    expect(Array.from(document.querySelectorAll('mark'), (m) => m.textContent)).toEqual(['a.b', 'a.b', 'A.B']);
  });

  it('Escape in the field clears and closes the search and reaches the window', () => {
    viewer();
    const onWindowKey = vi.fn();
    window.addEventListener('keydown', onWindowKey);
    fireEvent.click(screen.getByLabelText('Search in YAML'));
    const field = screen.getByPlaceholderText('Find in YAML...');
    fireEvent.change(field, { target: { value: 'kind' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    window.removeEventListener('keydown', onWindowKey);
    expect(screen.queryByPlaceholderText('Find in YAML...')).toBeNull();
    expect(onWindowKey).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByLabelText('Search in YAML'));
    expect((screen.getByPlaceholderText('Find in YAML...') as HTMLInputElement).value).toBe('');
  });

  it('renders only the lines in view of a 1 MiB object, with or without wrap', () => {
    const yaml = largeYaml();
    expect(yaml.length).toBeGreaterThan(1_000_000);
    viewer({ yaml });
    expect(screen.getByTestId('yaml-viewer-size').textContent).toBe(`20003 lines • ${yaml.length} bytes`);
    expect(screen.getAllByTestId('yaml-line').length).toBeLessThan(100);

    const body = screen.getByTestId('yaml-viewer-body');
    Object.defineProperty(body, 'clientHeight', { value: 400, configurable: true });
    for (const wrapLabel of ['Disable Word Wrap', 'Enable Word Wrap']) {
      body.scrollTop = 10_000 * 20;
      fireEvent.scroll(body);
      const numbers = lineNumbers();
      expect(numbers.length).toBeLessThan(60);
      expect(numbers).toContain(10_001);
      fireEvent.click(screen.getByLabelText(wrapLabel));
    }
  });

  it('counts matches over the whole text while rendering only the window', () => {
    viewer({ yaml: largeYaml() });
    fireEvent.click(screen.getByLabelText('Search in YAML'));
    fireEvent.change(screen.getByPlaceholderText('Find in YAML...'), { target: { value: 'value 1999' } });
    // value 1999 and value 19990 to 19999.
    expect(screen.getByTestId('yaml-match-count').textContent).toBe('11 matches');
    expect(screen.getAllByTestId('yaml-line').length).toBeLessThan(100);
  });

  it('wraps a long line into more than one row of the layout', () => {
    viewer({ yaml: ['short', 'x'.repeat(5000), ...Array.from({ length: 3000 }, (_, i) => `k${i}: v`)].join('\n') });
    const body = screen.getByTestId('yaml-viewer-body');
    Object.defineProperty(body, 'clientHeight', { value: 200, configurable: true });
    // With wrap on, line 2 is many rows tall, so 1,000 px down is still inside it.
    body.scrollTop = 1000;
    fireEvent.scroll(body);
    expect(lineNumbers()[0]).toBe(1);
    fireEvent.click(screen.getByLabelText('Disable Word Wrap'));
    expect(lineNumbers()[0]).toBeGreaterThan(30);
  });
});
