// The one road from the interface to the engine. In the desktop program the
// calls go through its command `send_rpc_request` and notifications arrive as
// window events; in a plain browser the calls go to "/api/rpc" of the page's
// own origin and notifications come from the engine's event stream.

import type { DesktopBridge } from './desktop-bridge';
import { errorFromHttpAnswer, errorFromRejection, IpcError, type CallError } from './ipc-error';
import { raiseForbiddenNotice } from './forbidden-notice';
import { requestTimeoutFor } from './request-limits';

export interface StreamCredentials {
  port: number;
  token: string;
}

export type Unsubscribe = () => void;

// The browser-mode event stream is down: since when (ms since the epoch) and why.
export interface StreamLoss {
  since: number;
  reason: string;
}
export type EventHandler = (payload: unknown) => void;

// Browser mode's common limit; longer methods get theirs from request-limits.json.
export const BROWSER_RPC_TIMEOUT_MS = 30_000;
export const EVENT_RECONNECT_DELAY_MS = 2_000;
export const HANDSHAKE_PARAMS = {
  clientVersion: '0.1.0',
  protocolVersion: '1.0.0',
  capabilities: ['stream', 'exec', 'logs'],
} as const;

export interface IpcEnvironment {
  window: Window;
  fetch: typeof fetch;
  EventSource: typeof EventSource;
  loadDesktopBridge: () => Promise<DesktopBridge>;
  // Only demonstration builds give this; a build without it has no mock table.
  loadMockAnswer?: () => Promise<(method: string, params: unknown) => unknown>;
}

export interface IpcClient {
  isDesktop(): boolean;
  rpc<T = unknown>(method: string, params?: Record<string, unknown>): Promise<T>;
  getStreamCredentials(): Promise<StreamCredentials>;
  resetStreamCredentials(): void;
  subscribe(event: string, handler: EventHandler): Promise<Unsubscribe>;
  // Called each time the browser-mode event stream opens again after it broke
  // or was reset; the desktop program's window events have no such gap.
  onStreamReconnect(listener: () => void): Unsubscribe;
  // Told each time the event stream goes down (its loss) or is up again
  // (null), and at once of how it stands; desktop mode never loses it.
  onStreamState(listener: (loss: StreamLoss | null) => void): Unsubscribe;
}

type Wrapper = (message: MessageEvent) => void;

// The failure's message, or its text form (a DOMException need not be an Error here).
function failureText(failure: unknown): string {
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(failure);
}

function parseData(data: unknown): unknown {
  if (typeof data !== 'string') return data;
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}

export function createIpcClient(env: IpcEnvironment): IpcClient {
  let credentials: StreamCredentials | undefined;
  let eventSource: EventSource | undefined;
  let reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  const listeners = new Map<string, Set<Wrapper>>();
  let bridge: Promise<DesktopBridge> | undefined;
  const reconnectListeners = new Set<() => void>();
  // Set when an open connection was lost; its successor's opening is a reconnect.
  let streamLost = false;
  // While no connection is open after a failure: since when and why.
  let loss: StreamLoss | null = null;
  const stateListeners = new Set<(loss: StreamLoss | null) => void>();
  const setLoss = (next: StreamLoss | null) => {
    if (next === null && loss === null) return;
    loss = next;
    stateListeners.forEach((listener) => listener(next));
  };
  // The first failure's time stands until the stream is back.
  const lost = (reason: string) => setLoss({ since: loss?.since ?? Date.now(), reason });

  const isDesktop = () => {
    const w = env.window as Window & Record<string, unknown>;
    return w.__LUMAVANE_INTERNALS__ !== undefined || w.__LUMAVANE__ !== undefined;
  };

  // Loaded on first use and kept; a failed load is tried again next time.
  const desktopBridge = () => {
    bridge ??= env.loadDesktopBridge().catch((failure: unknown) => {
      bridge = undefined;
      throw failure;
    });
    return bridge;
  };

  const reject = (method: string, params: unknown, error: CallError): never => {
    raiseForbiddenNotice(method, params, error);
    throw error;
  };

  async function desktopRpc(method: string, params: Record<string, unknown> | undefined): Promise<unknown> {
    try {
      const { invoke } = await desktopBridge();
      return await invoke('send_rpc_request', { method, params: params ?? null });
    } catch (rejection) {
      console.warn(`[IPC] RPC Error for '${method}':`, rejection);
      return reject(method, params, errorFromRejection(rejection));
    }
  }

  async function mockAnswer(method: string, params: unknown): Promise<unknown> {
    const load = env.loadMockAnswer;
    if (!load) throw new IpcError('Lumavane engine returned an invalid response');
    return (await load())(method, params);
  }

  async function browserRpc(method: string, params: Record<string, unknown> | undefined): Promise<unknown> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), requestTimeoutFor(method, BROWSER_RPC_TIMEOUT_MS));
    let response: Response;
    try {
      response = await env.fetch('/api/rpc', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ method, params: params ?? null }),
        signal: controller.signal,
      });
    } catch (failure) {
      if (env.loadMockAnswer) {
        console.warn(`[IPC] /api/rpc unavailable for '${method}', using mock mode.`);
        return mockAnswer(method, params);
      }
      throw new IpcError(`Unable to reach the Lumavane engine: ${failureText(failure)}`);
    } finally {
      clearTimeout(timer);
    }
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      body = undefined;
    }
    const record = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : undefined;
    if (!response.ok || (record && 'error' in record)) {
      return reject(method, params, errorFromHttpAnswer(response.status, body));
    }
    if (record && 'result' in record) return record.result;
    if (env.loadMockAnswer) return mockAnswer(method, params);
    throw new IpcError('Lumavane engine returned an invalid response');
  }

  const rpc = <T>(method: string, params?: Record<string, unknown>): Promise<T> =>
    (isDesktop() ? desktopRpc(method, params) : browserRpc(method, params)) as Promise<T>;

  async function getStreamCredentials(): Promise<StreamCredentials> {
    if (credentials) return credentials;
    const result = await rpc<Record<string, unknown> | null>('handshake', { ...HANDSHAKE_PARAMS });
    const port = result?.streamPort;
    const token = result?.streamToken;
    if (typeof port !== 'number' || port === 0 || typeof token !== 'string' || token === '') {
      throw new IpcError('Lumavane engine handshake did not return stream credentials');
    }
    credentials = { port, token };
    return credentials;
  }

  function attachAll(source: EventSource) {
    for (const [name, wrappers] of listeners) {
      for (const wrapper of wrappers) source.addEventListener(name, wrapper as EventListener);
    }
  }

  function scheduleReconnect() {
    if (reconnectTimer !== undefined || listeners.size === 0) return;
    reconnectTimer = setTimeout(() => {
      reconnectTimer = undefined;
      openEventSource()
        .then((source) => {
          if (source) attachAll(source);
        })
        .catch(() => scheduleReconnect());
    }, EVENT_RECONNECT_DELAY_MS);
  }

  async function openEventSource(): Promise<EventSource | undefined> {
    if (eventSource) return eventSource;
    let creds: StreamCredentials;
    try {
      creds = await getStreamCredentials();
    } catch (failure) {
      lost(`the engine gave no event stream: ${failureText(failure)}`);
      scheduleReconnect();
      return undefined;
    }
    // Another caller may have opened it while the handshake was on its way.
    if (eventSource) return eventSource;
    const url = `http://127.0.0.1:${creds.port}/api/stream/events?token=${encodeURIComponent(creds.token)}`;
    const source = new env.EventSource(url);
    eventSource = source;
    let opened = false;
    source.onopen = () => {
      opened = true;
      setLoss(null);
      if (!streamLost) return;
      streamLost = false;
      reconnectListeners.forEach((listener) => listener());
    };
    source.onerror = () => {
      // An EventSource says nothing of the cause; whether it had opened tells a loss from a refusal.
      lost(opened ? 'the event stream from the engine was lost' : 'the engine refused the event stream to this page');
      streamLost = true;
      source.close();
      if (eventSource === source) eventSource = undefined;
      credentials = undefined;
      scheduleReconnect();
    };
    return source;
  }

  function resetStreamCredentials() {
    credentials = undefined;
    if (reconnectTimer !== undefined) {
      clearTimeout(reconnectTimer);
      reconnectTimer = undefined;
    }
    if (eventSource) {
      eventSource.close();
      eventSource = undefined;
      streamLost = true;
    }
    scheduleReconnect();
  }

  async function subscribeDesktop(name: string, event: string, handler: EventHandler): Promise<Unsubscribe> {
    try {
      const { listen } = await desktopBridge();
      return await listen(name, (message) => handler(message.payload));
    } catch (failure) {
      console.warn(`[IPC] Failed to listen for event '${event}':`, failure);
      return () => {};
    }
  }

  async function subscribeBrowser(name: string, handler: EventHandler): Promise<Unsubscribe> {
    const wrapper: Wrapper = (message) => handler(parseData(message.data));
    let wrappers = listeners.get(name);
    if (!wrappers) {
      wrappers = new Set();
      listeners.set(name, wrappers);
    }
    wrappers.add(wrapper);
    const source = await openEventSource();
    // Only attach when the wrapper is still registered and the connection is the current one.
    if (source && source === eventSource && listeners.get(name)?.has(wrapper)) {
      source.addEventListener(name, wrapper as EventListener);
    }
    return () => {
      const set = listeners.get(name);
      if (set) {
        set.delete(wrapper);
        if (set.size === 0) listeners.delete(name);
      }
      eventSource?.removeEventListener(name, wrapper as EventListener);
    };
  }

  function subscribe(event: string, handler: EventHandler): Promise<Unsubscribe> {
    const name = event.replaceAll('.', ':');
    return isDesktop() ? subscribeDesktop(name, event, handler) : subscribeBrowser(name, handler);
  }

  function onStreamReconnect(listener: () => void): Unsubscribe {
    reconnectListeners.add(listener);
    return () => reconnectListeners.delete(listener);
  }

  function onStreamState(listener: (loss: StreamLoss | null) => void): Unsubscribe {
    stateListeners.add(listener);
    listener(isDesktop() ? null : loss);
    return () => stateListeners.delete(listener);
  }

  return {
    isDesktop,
    rpc,
    getStreamCredentials,
    resetStreamCredentials,
    subscribe,
    onStreamReconnect,
    onStreamState,
  };
}
