import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LIVE_BATCH_MS, liveLogUrl, openLiveLog, type LiveLogQuery } from './live-log-stream';

// A stream server answer the test writes into: events, an end, a failure.
class FakeStream {
  static made: FakeStream[] = [];
  aborted = false;
  private controller!: ReadableStreamDefaultController<Uint8Array>;
  readonly response: Response;
  constructor(
    readonly url: string,
    signal: AbortSignal,
  ) {
    FakeStream.made.push(this);
    const body = new ReadableStream<Uint8Array>({ start: (c) => (this.controller = c) });
    this.response = new Response(body, { status: 200 });
    signal.addEventListener('abort', () => (this.aborted = true));
  }
  write(text: string) {
    this.controller.enqueue(new TextEncoder().encode(text));
  }
  line(text: string) {
    this.write(`data: ${JSON.stringify(text)}\n\n`);
  }
  event(name: string) {
    this.write(`event: ${name}\ndata: {}\n\n`);
  }
  fail() {
    this.controller.error(new TypeError('network error'));
  }
  finish() {
    this.controller.close();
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
  fetch: async (url: string, init: RequestInit) => new FakeStream(url, init.signal!).response,
  setTimer: (run: () => void, ms: number) => setTimeout(run, ms),
  clearTimer: (t: unknown) => clearTimeout(t as ReturnType<typeof setTimeout>),
});
const handlers = () => ({ onOpen: vi.fn(), onLines: vi.fn(), onStop: vi.fn() });
const source = () => FakeStream.made.at(-1)!;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  FakeStream.made = [];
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
    expect(h.onOpen).toHaveBeenCalled();
    source().line('one');
    source().write('data: "two"\n\ndata: "thr');
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS - 1);
    expect(h.onLines).not.toHaveBeenCalled();
    source().write('ee"\n\n');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.onLines).toHaveBeenCalledWith(['one', 'two', 'three']);
    source().line('four');
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS);
    expect(h.onLines).toHaveBeenLastCalledWith(['four']);
  });

  it.each([
    ['its "end" event', (s: FakeStream) => s.event('end'), 'ended', 0],
    ['a broken connection', (s: FakeStream) => s.fail(), 'failed', 1],
    ['a connection closed without "end"', (s: FakeStream) => s.finish(), 'failed', 1],
  ])('closes on %s, hands over what waits and offers to resume', async (_, stop, how, resets) => {
    const h = handlers();
    const d = deps();
    openLiveLog(query, h, d);
    await vi.advanceTimersByTimeAsync(0);
    source().line('last words');
    stop(source());
    await vi.advanceTimersByTimeAsync(0);
    expect(source().aborted).toBe(true);
    expect(h.onLines).toHaveBeenCalledWith(['last words']);
    expect(h.onStop).toHaveBeenCalledWith(how);
    expect(d.resetCredentials).toHaveBeenCalledTimes(resets);
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS * 2);
    expect(h.onLines).toHaveBeenCalledTimes(1);
    expect(h.onStop).toHaveBeenCalledTimes(1);
  });

  it('resumes after an engine restart with the new credentials', async () => {
    const d = deps();
    openLiveLog(query, handlers(), d);
    await vi.advanceTimersByTimeAsync(0);
    source().fail();
    await vi.advanceTimersByTimeAsync(0);
    expect(d.resetCredentials).toHaveBeenCalled();
    // Resuming opens a fresh stream, which takes a fresh handshake's answer.
    openLiveLog(query, handlers(), d);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeStream.made).toHaveLength(2);
    expect(new URL(FakeStream.made[0]!.url).searchParams.get('token')).toBe('first-token');
    expect(new URL(FakeStream.made[1]!.url).searchParams.get('token')).toBe('second-token');
  });

  it('reports a refused stream as failed', async () => {
    const h = handlers();
    const d = {
      ...deps(),
      fetch: vi.fn(async () => new Response('Failed to open K8s log stream: pods "x" not found\n', { status: 502 })),
    };
    openLiveLog(query, h, d);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.onOpen).not.toHaveBeenCalled();
    expect(h.onStop).toHaveBeenCalledWith('failed');
    expect(d.resetCredentials).toHaveBeenCalledOnce();
  });

  it('reports a failed handshake as a stopped stream', async () => {
    const h = handlers();
    const d = { ...deps(), getCredentials: vi.fn(async () => Promise.reject(new Error('engine down'))) };
    openLiveLog(query, h, d);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeStream.made).toHaveLength(0);
    expect(h.onStop).toHaveBeenCalledWith('failed');
  });

  it('closed before the handshake answers, it opens nothing', async () => {
    const h = handlers();
    const close = openLiveLog(query, h, deps());
    close();
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeStream.made).toHaveLength(0);
    expect(h.onStop).not.toHaveBeenCalled();
  });

  it('closed by the dialog, it drops the waiting lines and reports no stop', async () => {
    const h = handlers();
    const close = openLiveLog(query, h, deps());
    await vi.advanceTimersByTimeAsync(0);
    source().line('pending');
    await vi.advanceTimersByTimeAsync(0);
    close();
    await vi.advanceTimersByTimeAsync(LIVE_BATCH_MS * 2);
    expect(source().aborted).toBe(true);
    expect(h.onLines).not.toHaveBeenCalled();
    expect(h.onStop).not.toHaveBeenCalled();
  });
});
