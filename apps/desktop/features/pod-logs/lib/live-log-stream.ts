// One live tail of a container's log from the engine's stream server. Lines
// are handed over at most every 60 ms in one batch. The stream is closed on
// its "end" event and on any error and never reconnects by itself: a
// reconnection would replay the last `tailLines` lines into the shown log,
// and after an engine restart retry a port and token that are gone.
// The events are read from the response body in chunks rather than through
// the browser's event source, which runs one task per line and cannot keep
// up with a fast log.

import type { StreamCredentials } from '@/lib/ipc';
import { parseStreamLine } from './log-lines';
import { SseParser } from './sse-parser';

export const LIVE_BATCH_MS = 60;

export interface LiveLogQuery {
  contextName: string;
  namespace: string;
  pod: string;
  container: string;
  tailLines: number;
  timestamps: boolean;
  previous: boolean;
}

// How the stream stopped, so the dialog can offer to resume it.
export type LiveLogStop = 'ended' | 'failed';

export interface LiveLogHandlers {
  onOpen: () => void;
  onLines: (lines: string[]) => void;
  onStop: (how: LiveLogStop) => void;
}

export interface LiveLogDeps {
  getCredentials: () => Promise<StreamCredentials>;
  resetCredentials: () => void;
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  setTimer: (run: () => void, ms: number) => unknown;
  clearTimer: (timer: unknown) => void;
}

export function liveLogUrl(credentials: StreamCredentials, query: LiveLogQuery): string {
  const params = new URLSearchParams({ token: credentials.token });
  // The context the dialog shows, never the engine's current one, which
  // differs after a failed switch.
  if (query.contextName) params.set('context', query.contextName);
  params.set('namespace', query.namespace);
  params.set('pod', query.pod);
  if (query.container) params.set('container', query.container);
  params.set('tailLines', String(query.tailLines));
  params.set('timestamps', String(query.timestamps));
  params.set('previous', String(query.previous));
  params.set('follow', 'true');
  return `http://127.0.0.1:${credentials.port}/api/stream/logs?${params.toString()}`;
}

// Opens the stream; the returned function closes it, after which no handler runs.
export function openLiveLog(query: LiveLogQuery, handlers: LiveLogHandlers, deps: LiveLogDeps): () => void {
  let closed = false;
  const abort = new AbortController();
  let pending: string[] = [];
  let timer: unknown;

  const flush = () => {
    timer = undefined;
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    handlers.onLines(batch);
  };
  const shut = () => {
    closed = true;
    if (timer !== undefined) deps.clearTimer(timer);
    timer = undefined;
    abort.abort();
  };
  const stop = (how: LiveLogStop) => {
    if (closed) return;
    shut();
    flush();
    handlers.onStop(how);
  };
  const fail = (failure: unknown) => {
    if (closed) return;
    console.error('[PodLogsModal] SSE stream error:', failure);
    // The engine may have restarted with a new port and token.
    deps.resetCredentials();
    stop('failed');
  };

  const read = async (body: ReadableStream<Uint8Array>) => {
    const parser = new SseParser();
    const decoder = new TextDecoder();
    const reader = body.getReader();
    for (;;) {
      const { value, done } = await reader.read();
      if (closed) return;
      if (done) {
        // The connection ended without the stream's own end: it was lost.
        fail(new Error('log stream closed'));
        return;
      }
      for (const event of parser.feed(decoder.decode(value, { stream: true }))) {
        if (event.event === 'end') {
          stop('ended');
          return;
        }
        if (event.event === 'init') handlers.onOpen();
        else if (event.event === 'message') pending.push(parseStreamLine(event.data));
      }
      if (pending.length > 0) timer ??= deps.setTimer(flush, LIVE_BATCH_MS);
    }
  };

  const start = async () => {
    let credentials: StreamCredentials;
    try {
      credentials = await deps.getCredentials();
    } catch (failure) {
      if (closed) return;
      console.error('[PodLogsModal] SSE stream error:', failure);
      stop('failed');
      return;
    }
    if (closed) return;
    try {
      const response = await deps.fetch(liveLogUrl(credentials, query), {
        headers: { Accept: 'text/event-stream' },
        signal: abort.signal,
        cache: 'no-store',
      });
      if (closed) return;
      if (!response.ok || !response.body) {
        fail(new Error(`${response.status} ${(await response.text().catch(() => '')).trim()}`));
        return;
      }
      handlers.onOpen();
      await read(response.body);
    } catch (failure) {
      fail(failure);
    }
  };
  void start();
  return shut;
}
