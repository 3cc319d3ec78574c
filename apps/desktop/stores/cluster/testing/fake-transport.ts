// A stand-in for the engine transport in store tests: answers per method
// (a value, a function of the params, or a failure), every call recorded,
// notifications emitted by hand and event-stream reconnects on demand.
//
//   vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);

import { vi } from 'vitest';
import { IpcError } from '@/lib/ipc/ipc-error';

type Answer = unknown | ((params: unknown) => unknown);

const answers = new Map<string, Answer>();
const handlers = new Map<string, Set<(payload: unknown) => void>>();
const reconnectListeners = new Set<() => void>();
const streamStateListeners = new Set<(loss: unknown) => void>();
export const calls: Array<{ method: string; params: unknown }> = [];

export const fakeIpc = {
  rpc: vi.fn(async (method: string, params?: unknown) => {
    calls.push({ method, params });
    if (!answers.has(method)) throw new IpcError(`Method '${method}' not found`, -32601);
    const answer = answers.get(method);
    return typeof answer === 'function' ? (answer as (p: unknown) => unknown)(params) : answer;
  }),
  subscribe: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    const name = event.replaceAll('.', ':');
    const set = handlers.get(name) ?? new Set();
    set.add(handler);
    handlers.set(name, set);
    return () => set.delete(handler);
  }),
  onStreamState: vi.fn((listener: (loss: unknown) => void) => {
    streamStateListeners.add(listener);
    listener(null);
    return () => streamStateListeners.delete(listener);
  }),
  onStreamReconnect: vi.fn((listener: () => void) => {
    reconnectListeners.add(listener);
    return () => reconnectListeners.delete(listener);
  }),
  resetStreamCredentials: vi.fn(),
};

export function answer(method: string, value: (params: unknown) => unknown): void;
export function answer(method: string, value: unknown): void;
export function answer(method: string, value: Answer) {
  answers.set(method, value);
}

// The page's event stream goes down (a loss) or comes back (null).
export function streamState(loss: { since: number; reason: string } | null) {
  streamStateListeners.forEach((listener) => listener(loss));
}

export function fail(method: string, message: string, code?: number | string) {
  answers.set(method, () => Promise.reject(new IpcError(message, code)));
}

// An answer the test releases when it chooses.
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function emit(event: string, payload: unknown) {
  handlers.get(event)?.forEach((handler) => handler(payload));
}

export const subscribers = (event: string) => handlers.get(event)?.size ?? 0;

export function reconnect() {
  reconnectListeners.forEach((listener) => listener());
}

export const callsOf = (method: string) => calls.filter((c) => c.method === method).map((c) => c.params);

export function resetFakeTransport() {
  answers.clear();
  handlers.clear();
  reconnectListeners.clear();
  streamStateListeners.clear();
  calls.length = 0;
  fakeIpc.rpc.mockClear();
  fakeIpc.resetStreamCredentials.mockClear();
}

// Lets every settled promise run its continuations.
export const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
