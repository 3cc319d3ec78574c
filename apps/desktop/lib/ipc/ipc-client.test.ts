// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIpcClient, EVENT_RECONNECT_DELAY_MS, type IpcEnvironment } from './ipc-client';
import type { DesktopBridge, DesktopEvent } from './desktop-bridge';
import { FORBIDDEN_EVENT, type ForbiddenNoticeDetail } from './forbidden-notice';

class FakeEventSource {
  static opened: FakeEventSource[] = [];
  readonly listeners = new Map<string, Set<EventListener>>();
  onerror: ((event: Event) => void) | null = null;
  onopen: ((event: Event) => void) | null = null;
  closed = false;

  constructor(readonly url: string) {
    FakeEventSource.opened.push(this);
  }
  addEventListener(name: string, listener: EventListener) {
    if (!this.listeners.has(name)) this.listeners.set(name, new Set());
    this.listeners.get(name)!.add(listener);
  }
  removeEventListener(name: string, listener: EventListener) {
    this.listeners.get(name)?.delete(listener);
  }
  close() {
    this.closed = true;
  }
  emit(name: string, data: string) {
    for (const listener of this.listeners.get(name) ?? []) listener(new MessageEvent(name, { data }));
  }
  fail() {
    this.onerror?.(new Event('error'));
  }
  open() {
    this.onopen?.(new Event('open'));
  }
}

function jsonResponse(status: number, body: unknown) {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
}

type FetchFn = IpcEnvironment['fetch'];

function browserClient(fetchImpl: FetchFn, mock = false) {
  const fetch = vi.fn(fetchImpl);
  const client = createIpcClient({
    window,
    fetch,
    EventSource: FakeEventSource as unknown as typeof EventSource,
    loadDesktopBridge: () => Promise.reject(new Error('not in the desktop program')),
    loadMockAnswer: mock ? () => import('./mock-table').then((m) => m.mockAnswer!) : undefined,
  });
  return { client, fetch };
}

function sentBody(fetch: ReturnType<typeof vi.fn>, call = 0) {
  const init = fetch.mock.calls[call]?.[1] as RequestInit;
  return JSON.parse(String(init.body));
}

function desktopClient(invoke: DesktopBridge['invoke'], listen?: DesktopBridge['listen']) {
  const bridge: DesktopBridge = {
    invoke: vi.fn(invoke),
    listen: vi.fn(listen ?? (async () => () => {})),
  };
  const fakeWindow = Object.assign(Object.create(window), { __LUMAVANE__: {} }) as Window;
  const client = createIpcClient({
    window: fakeWindow,
    fetch: vi.fn(),
    EventSource: FakeEventSource as unknown as typeof EventSource,
    loadDesktopBridge: async () => bridge,
  });
  return { client, bridge };
}

function captureForbidden() {
  const seen: ForbiddenNoticeDetail[] = [];
  const handler = (event: Event) => seen.push((event as CustomEvent<ForbiddenNoticeDetail>).detail);
  window.addEventListener(FORBIDDEN_EVENT, handler);
  return { seen, stop: () => window.removeEventListener(FORBIDDEN_EVENT, handler) };
}

beforeEach(() => {
  FakeEventSource.opened = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

describe('rpc in desktop mode', () => {
  it('sends params null when none are given', async () => {
    const { client, bridge } = desktopClient(async () => ({ contexts: [] }));
    await expect(client.rpc('clusters.listContexts')).resolves.toEqual({ contexts: [] });
    expect(bridge.invoke).toHaveBeenCalledWith('send_rpc_request', { method: 'clusters.listContexts', params: null });
  });

  it.each([
    ['pods.list', 1],
    ['access.effective', 0],
  ])('turns a forbidden rejection of %s into an error and %i notices', async (method, notices) => {
    const forbidden = captureForbidden();
    const { client } = desktopClient(() => Promise.reject('{"code":"K8S_FORBIDDEN","message":"pods is forbidden"}'));
    const params = { contextName: 'kind', namespace: '' };
    await expect(client.rpc(method, params)).rejects.toMatchObject({
      code: 'K8S_FORBIDDEN',
      message: 'pods is forbidden',
    });
    forbidden.stop();
    expect(forbidden.seen).toHaveLength(notices);
    if (notices)
      expect(forbidden.seen[0]).toEqual({ method, params, code: 'K8S_FORBIDDEN', message: 'pods is forbidden' });
  });

  it('takes a plain rejection text as the message, with no code', async () => {
    const forbidden = captureForbidden();
    const { client } = desktopClient(() => Promise.reject("Request 'gitops.scan' timed out after 20s"));
    const error = await client.rpc('gitops.scan', { path: '/x' }).catch((e: unknown) => e);
    forbidden.stop();
    expect(error).toMatchObject({ message: "Request 'gitops.scan' timed out after 20s" });
    expect((error as { code?: unknown }).code).toBeUndefined();
    expect(forbidden.seen).toHaveLength(0);
  });

  it('listens to the colon-named event and hands over the payload', async () => {
    let registered: ((event: DesktopEvent) => void) | undefined;
    const unlisten = vi.fn();
    const { client, bridge } = desktopClient(
      async () => null,
      async (_name, handler) => {
        registered = handler;
        return unlisten;
      },
    );
    const handler = vi.fn();
    const unsubscribe = await client.subscribe('clusters.contextsChanged', handler);
    expect(bridge.listen).toHaveBeenCalledWith('clusters:contextsChanged', expect.any(Function));
    registered?.({ event: 'clusters:contextsChanged', payload: { contexts: [] } });
    expect(handler).toHaveBeenCalledWith({ contexts: [] });
    unsubscribe();
    expect(unlisten).toHaveBeenCalled();
  });

  it('resolves a failed listen with a do-nothing unsubscribe', async () => {
    const { client } = desktopClient(
      async () => null,
      () => Promise.reject(new Error('no events')),
    );
    const unsubscribe = await client.subscribe('pods.changed', () => {});
    expect(() => unsubscribe()).not.toThrow();
    expect(console.warn).toHaveBeenCalledWith("[IPC] Failed to listen for event 'pods.changed':", expect.any(Error));
  });
});

describe('rpc in browser mode', () => {
  it('posts {method, params: null} to /api/rpc and resolves a null result', async () => {
    const { client, fetch } = browserClient(async () => jsonResponse(200, { result: null }));
    await expect(client.rpc('clusters.listContexts')).resolves.toBeNull();
    expect(fetch.mock.calls[0]?.[0]).toBe('/api/rpc');
    expect(sentBody(fetch)).toEqual({ method: 'clusters.listContexts', params: null });
  });

  const failures: Array<[string, () => Promise<Response>, string, unknown]> = [
    [
      'status 500 with a body that is not JSON',
      async () => jsonResponse(500, '<html>oops'),
      'Lumavane engine request failed with HTTP 500',
      undefined,
    ],
    [
      'an engine error with status 200',
      async () => jsonResponse(200, { error: { code: -32601, message: "Method 'x.y' not found" } }),
      "Method 'x.y' not found",
      -32601,
    ],
    [
      'a body with neither result nor error',
      async () => jsonResponse(200, { other: 1 }),
      'Lumavane engine returned an invalid response',
      undefined,
    ],
    [
      'no server at all',
      () => Promise.reject(new TypeError('Failed to fetch')),
      'Unable to reach the Lumavane engine: Failed to fetch',
      undefined,
    ],
  ];

  it.each(failures)('rejects on %s', async (_name, answer, message, code) => {
    const { client } = browserClient(answer);
    const error = await client.rpc('x.y').catch((e: unknown) => e);
    expect(error).toMatchObject({ message });
    expect((error as { code?: unknown }).code).toBe(code);
  });

  it('raises the forbidden notice for an HTTP answer too', async () => {
    const forbidden = captureForbidden();
    const { client } = browserClient(async () =>
      jsonResponse(200, { error: { code: 'K8S_FORBIDDEN', message: 'no' } }),
    );
    await expect(client.rpc('resources.get', { kind: 'Pod' })).rejects.toMatchObject({ code: 'K8S_FORBIDDEN' });
    forbidden.stop();
    expect(forbidden.seen).toEqual([
      { method: 'resources.get', params: { kind: 'Pod' }, code: 'K8S_FORBIDDEN', message: 'no' },
    ]);
  });

  it.each([
    ['deployments.list', 30_000],
    ['pods.list', 62_000],
    ['gitops.scan', 32_000],
    ['cilium.hubbleFlows', 37_000],
    ['pods.restart', 142_000],
  ])('gives up on %s after %i ms, as the desktop program does', async (method, limit) => {
    vi.useFakeTimers();
    const { client } = browserClient(
      (_input, init) =>
        new Promise((_resolve, reject) => {
          init?.signal?.addEventListener('abort', () =>
            reject(new DOMException('This operation was aborted', 'AbortError')),
          );
        }),
    );
    let settled = false;
    const pending = client
      .rpc(method)
      .catch((e: unknown) => e)
      .finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(pending).resolves.toMatchObject({
      message: 'Unable to reach the Lumavane engine: This operation was aborted',
    });
  });

  it('answers from the mock table when built for demonstrations', async () => {
    const { client } = browserClient(() => Promise.reject(new TypeError('Failed to fetch')), true);
    await expect(client.rpc('pods.logs', { podName: 'a' })).resolves.toMatchObject({
      logs: 'No logs available. Connect to a Kubernetes cluster.',
    });
    await expect(client.rpc('storageclasses.list')).resolves.toEqual({});
    expect(console.warn).toHaveBeenCalledWith("[IPC] /api/rpc unavailable for 'pods.logs', using mock mode.");
  });
});

describe('stream credentials and the event stream', () => {
  function handshakeServer(answers: unknown[]) {
    let calls = 0;
    return async (_input: RequestInfo | URL, init?: RequestInit) => {
      const body = JSON.parse(String(init?.body));
      if (body.method !== 'handshake') return jsonResponse(200, { result: null });
      const answer = answers[Math.min(calls++, answers.length - 1)];
      return jsonResponse(200, { result: answer });
    };
  }

  it('sends the interface handshake once and keeps the answer', async () => {
    const { client, fetch } = browserClient(handshakeServer([{ streamPort: 4100, streamToken: 'tok' }]));
    await expect(client.getStreamCredentials()).resolves.toEqual({ port: 4100, token: 'tok' });
    await client.getStreamCredentials();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(sentBody(fetch).params).toEqual({
      clientVersion: '0.1.0',
      protocolVersion: '1.0.0',
      capabilities: ['stream', 'exec', 'logs'],
    });
  });

  it('keeps nothing from a handshake without a stream port and asks again next time', async () => {
    const { client, fetch } = browserClient(
      handshakeServer([{ streamToken: 'tok' }, { streamPort: 4100, streamToken: 'tok' }]),
    );
    await expect(client.getStreamCredentials()).rejects.toThrow(
      'Lumavane engine handshake did not return stream credentials',
    );
    await expect(client.getStreamCredentials()).resolves.toEqual({ port: 4100, token: 'tok' });
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('opens one event connection with the token and treats dotted and colon names alike', async () => {
    const { client } = browserClient(handshakeServer([{ streamPort: 4100, streamToken: 'a b/c' }]));
    const dotted = vi.fn();
    const colon = vi.fn();
    await client.subscribe('clusters.contextsChanged', dotted);
    await client.subscribe('clusters:contextsChanged', colon);
    expect(FakeEventSource.opened.map((s) => s.url)).toEqual([
      'http://127.0.0.1:4100/api/stream/events?token=a%20b%2Fc',
    ]);
    FakeEventSource.opened[0]!.emit('clusters:contextsChanged', '{"contexts":[]}');
    FakeEventSource.opened[0]!.emit('clusters:contextsChanged', 'not json');
    expect(dotted.mock.calls).toEqual([[{ contexts: [] }], ['not json']]);
    expect(colon.mock.calls).toEqual(dotted.mock.calls);
  });

  it('stops delivering after unsubscribe', async () => {
    const { client } = browserClient(handshakeServer([{ streamPort: 4100, streamToken: 't' }]));
    const handler = vi.fn();
    const unsubscribe = await client.subscribe('pods.changed', handler);
    unsubscribe();
    FakeEventSource.opened[0]!.emit('pods:changed', '{}');
    expect(handler).not.toHaveBeenCalled();
  });

  it('reconnects 2 s after an error with a new handshake and the same subscriptions', async () => {
    vi.useFakeTimers();
    const { client, fetch } = browserClient(
      handshakeServer([
        { streamPort: 4100, streamToken: 'first' },
        { streamPort: 4200, streamToken: 'second' },
      ]),
    );
    const handler = vi.fn();
    await client.subscribe('pods.changed', handler);
    const first = FakeEventSource.opened[0]!;
    first.fail();
    expect(first.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(EVENT_RECONNECT_DELAY_MS - 1);
    expect(FakeEventSource.opened).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeEventSource.opened.map((s) => s.url)).toEqual([
      'http://127.0.0.1:4100/api/stream/events?token=first',
      'http://127.0.0.1:4200/api/stream/events?token=second',
    ]);
    expect(fetch).toHaveBeenCalledTimes(2);
    FakeEventSource.opened[1]!.emit('pods:changed', '{"type":"ADDED"}');
    expect(handler).toHaveBeenCalledWith({ type: 'ADDED' });
  });

  it('tells of a reopened stream, not of the first opening', async () => {
    vi.useFakeTimers();
    const { client } = browserClient(
      handshakeServer([
        { streamPort: 4100, streamToken: 'first' },
        { streamPort: 4200, streamToken: 'second' },
      ]),
    );
    const reconnected = vi.fn();
    client.onStreamReconnect(reconnected);
    await client.subscribe('pods.changed', () => {});
    FakeEventSource.opened[0]!.open();
    expect(reconnected).not.toHaveBeenCalled();
    FakeEventSource.opened[0]!.fail();
    await vi.advanceTimersByTimeAsync(EVENT_RECONNECT_DELAY_MS);
    FakeEventSource.opened[1]!.open();
    FakeEventSource.opened[1]!.open();
    expect(reconnected).toHaveBeenCalledTimes(1);
  });

  it('tells of the stream down, refused or lost, since its first failure, and up again', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { client } = browserClient(
      handshakeServer([
        { streamPort: 4100, streamToken: 'a' },
        { streamPort: 4200, streamToken: 'b' },
        { streamPort: 4300, streamToken: 'c' },
      ]),
    );
    const states: unknown[] = [];
    client.onStreamState((loss) => states.push(loss));
    await client.subscribe('pods.changed', () => {});
    // Refused before it ever opened.
    FakeEventSource.opened[0]!.fail();
    await vi.advanceTimersByTimeAsync(EVENT_RECONNECT_DELAY_MS);
    FakeEventSource.opened[1]!.open();
    // Lost after it opened: the time is that of this failure, kept over the retry.
    await vi.advanceTimersByTimeAsync(5_000);
    FakeEventSource.opened[1]!.fail();
    await vi.advanceTimersByTimeAsync(EVENT_RECONNECT_DELAY_MS);
    FakeEventSource.opened[2]!.fail();
    expect(states).toEqual([
      null,
      { since: 1_000_000, reason: 'the engine refused the event stream to this page' },
      null,
      { since: 1_007_000, reason: 'the event stream from the engine was lost' },
      { since: 1_007_000, reason: 'the engine refused the event stream to this page' },
    ]);
  });

  it('tells of a stream the engine gave no address for', async () => {
    const { client } = browserClient(() => Promise.reject(new TypeError('Failed to fetch')));
    await client.subscribe('pods.changed', () => {});
    const states: unknown[] = [];
    client.onStreamState((loss) => states.push(loss));
    expect(states).toEqual([
      {
        since: expect.any(Number),
        reason: 'the engine gave no event stream: Unable to reach the Lumavane engine: Failed to fetch',
      },
    ]);
  });

  it('keeps retrying every 2 s while the engine cannot be reached', async () => {
    vi.useFakeTimers();
    const { client, fetch } = browserClient(() => Promise.reject(new TypeError('Failed to fetch')));
    await client.subscribe('pods.changed', () => {});
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3 * EVENT_RECONNECT_DELAY_MS);
    expect(fetch).toHaveBeenCalledTimes(4);
    expect(FakeEventSource.opened).toHaveLength(0);
  });

  it('reset forgets the credentials and reopens the connection', async () => {
    vi.useFakeTimers();
    const { client, fetch } = browserClient(
      handshakeServer([
        { streamPort: 4100, streamToken: 'a' },
        { streamPort: 4300, streamToken: 'b' },
      ]),
    );
    await client.subscribe('pods.changed', () => {});
    client.resetStreamCredentials();
    expect(FakeEventSource.opened[0]!.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(EVENT_RECONNECT_DELAY_MS);
    expect(FakeEventSource.opened[1]?.url).toBe('http://127.0.0.1:4300/api/stream/events?token=b');
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('does not reconnect when nobody listens', async () => {
    vi.useFakeTimers();
    const { client, fetch } = browserClient(handshakeServer([{ streamPort: 4100, streamToken: 'a' }]));
    await client.getStreamCredentials();
    client.resetStreamCredentials();
    await vi.advanceTimersByTimeAsync(10 * EVENT_RECONNECT_DELAY_MS);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(FakeEventSource.opened).toHaveLength(0);
  });
});
