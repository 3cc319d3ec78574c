import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LIVE_BATCH_MS, liveLogUrl, openLiveLog, type LiveLogQuery } from './live-log-stream';

// An event source the test drives: messages, named events, errors.
class FakeSource {
  static made: FakeSource[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((m: MessageEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  closed = false;
  private named = new Map<string, Array<() => void>>();
  constructor(readonly url: string) {
    FakeSource.made.push(this);
  }
  addEventListener(name: string, run: () => void) {
    this.named.set(name, [...(this.named.get(name) ?? []), run]);
  }
  close() {
    this.closed = true;
  }
  line(text: string) {
    this.onmessage?.({ data: JSON.stringify(text) } as MessageEvent);
  }
  event(name: string) {
    this.named.get(name)?.forEach((run) => run());
  }
}

const query: LiveLogQuery = {
  contextName: 'shown-context',
  namespace: 'shop',
  pod: 'web 1',
  container: 'app',
  tailLines: 500,
  timestamps: false,
  previous: false,
};

let tokens: string[];
const deps = () => ({
  getCredentials: vi.fn(async () => ({ port: 4100 + tokens.length, token: tokens.shift() ?? 'none' })),
  resetCredentials: vi.fn(),
  createSource: (url: string) => new FakeSource(url) as unknown as EventSource,
  setTimer: (run: () => void, ms: number) => setTimeout(run, ms),
  clearTimer: (t: unknown) => clearTimeout(t as ReturnType<typeof setTimeout>),
});
const handlers = () => ({ onOpen: vi.fn(), onLines: vi.fn(), onStop: vi.fn() });
const source = () => FakeSource.made.at(-1)!;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  FakeSource.made = [];
  tokens = ['first-token', 'second-token'];
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the live log URL', () => {
  it('names the shown context, the container and every option', () => {
    const url = new URL(liveLogUrl({ port: 4321, token: 't/k' }, query));
    expect(url.origin).toBe('http://127.0.0.1:4321');
    expect(url.pathname).toBe('/api/stream/logs');
    expect(Object.fromEntries(url.searchParams)).toEqual({
      token: 't/k',
      context: 'shown-context',
      namespace: 'shop',
      pod: 'web 1',
      container: 'app',
      tailLines: '500',
      timestamps: 'false',
      previous: 'false',
      follow: 'true',
    });
  });

  it('leaves out a container that is not chosen', () => {
    const url = new URL(liveLogUrl({ port: 1, token: 't' }, { ...query, container: '' }));
    expect(url.searchParams.has('container')).toBe(false);
  });
});

describe('a live log', () => {
  it('hands lines over in one batch per 60 ms', async () => {
    const h = handlers();
    openLiveLog(query, h, deps());
    await vi.advanceTimersByTimeAsync(0);
    source().event('init');
    expect(h.onOpen).toHaveBeenCalled();
    source().line('one');
    source().line('two');
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS - 1);
    expect(h.onLines).not.toHaveBeenCalled();
    source().line('three');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.onLines).toHaveBeenCalledWith(['one', 'two', 'three']);
    source().line('four');
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS);
    expect(h.onLines).toHaveBeenLastCalledWith(['four']);
  });

  it.each([
    ['its "end" event', (s: FakeSource) => s.event('end'), 'ended', 0],
    ['an error', (s: FakeSource) => s.onerror?.(new Event('error')), 'failed', 1],
  ])('closes on %s, hands over what waits and offers to resume', async (_, stop, how, resets) => {
    const h = handlers();
    const d = deps();
    openLiveLog(query, h, d);
    await vi.advanceTimersByTimeAsync(0);
    source().line('last words');
    stop(source());
    expect(source().closed).toBe(true);
    expect(h.onLines).toHaveBeenCalledWith(['last words']);
    expect(h.onStop).toHaveBeenCalledWith(how);
    expect(d.resetCredentials).toHaveBeenCalledTimes(resets);
    // Nothing the closed source still delivers reaches the dialog.
    source().line('replayed');
    source().event('end');
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS * 2);
    expect(h.onLines).toHaveBeenCalledTimes(1);
    expect(h.onStop).toHaveBeenCalledTimes(1);
  });

  it('resumes after an engine restart with the new credentials', async () => {
    const d = deps();
    openLiveLog(query, handlers(), d);
    await vi.advanceTimersByTimeAsync(0);
    source().onerror?.(new Event('error'));
    expect(d.resetCredentials).toHaveBeenCalled();
    // Resuming opens a fresh stream, which takes a fresh handshake's answer.
    openLiveLog(query, handlers(), d);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSource.made).toHaveLength(2);
    expect(new URL(FakeSource.made[0]!.url).searchParams.get('token')).toBe('first-token');
    expect(new URL(FakeSource.made[1]!.url).searchParams.get('token')).toBe('second-token');
  });

  it('reports a failed handshake as a stopped stream', async () => {
    const h = handlers();
    const d = { ...deps(), getCredentials: vi.fn(async () => Promise.reject(new Error('engine down'))) };
    openLiveLog(query, h, d);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSource.made).toHaveLength(0);
    expect(h.onStop).toHaveBeenCalledWith('failed');
  });

  it('closed before the handshake answers, it opens nothing', async () => {
    const h = handlers();
    const close = openLiveLog(query, h, deps());
    close();
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSource.made).toHaveLength(0);
    expect(h.onStop).not.toHaveBeenCalled();
  });

  it('closed by the dialog, it drops the waiting lines and reports no stop', async () => {
    const h = handlers();
    const close = openLiveLog(query, h, deps());
    await vi.advanceTimersByTimeAsync(0);
    source().line('pending');
    close();
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS * 2);
    expect(source().closed).toBe(true);
    expect(h.onLines).not.toHaveBeenCalled();
    expect(h.onStop).not.toHaveBeenCalled();
  });
});
