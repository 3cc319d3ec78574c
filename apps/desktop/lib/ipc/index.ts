// The page's one transport instance, created on first use (never while the
// page is being pre-rendered at build time).

import { mockAnswer as mockTable } from '@/lib/ipc/mock-table';
import {
  createIpcClient,
  type EventHandler,
  type IpcClient,
  type StreamCredentials,
  type StreamLoss,
  type Unsubscribe,
} from './ipc-client';

export type { StreamCredentials, StreamLoss, Unsubscribe, EventHandler } from './ipc-client';
export { IpcError, type CallError, type EngineErrorCode } from './ipc-error';
export { FORBIDDEN_EVENT, type ForbiddenNoticeDetail } from './forbidden-notice';

let client: IpcClient | undefined;

function ipc(): IpcClient {
  client ??= createIpcClient({
    window,
    fetch: (input, init) => window.fetch(input, init),
    EventSource: window.EventSource,
    loadDesktopBridge: () => import('./desktop-bridge').then((m) => m.loadDesktopBridge()),
    // Only demonstration builds hold a mock table (next.config.ts).
    loadMockAnswer: mockTable
      ? (
          (table) => async () =>
            table
        )(mockTable)
      : undefined,
  });
  return client;
}

export const isDesktop = (): boolean => ipc().isDesktop();
export const rpc = <T = unknown>(method: string, params?: Record<string, unknown>): Promise<T> =>
  ipc().rpc<T>(method, params);
export const getStreamCredentials = (): Promise<StreamCredentials> => ipc().getStreamCredentials();
export const resetStreamCredentials = (): void => ipc().resetStreamCredentials();
export const subscribe = (event: string, handler: EventHandler): Promise<Unsubscribe> =>
  ipc().subscribe(event, handler);
export const onStreamReconnect = (listener: () => void): Unsubscribe => ipc().onStreamReconnect(listener);
export const onStreamState = (listener: (loss: StreamLoss | null) => void): Unsubscribe =>
  ipc().onStreamState(listener);
