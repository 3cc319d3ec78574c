// One live tail of a container's log from the engine's stream server. Lines
// are handed over at most every 60 ms in one batch. The stream is closed on
// its "end" event and on any error, never left to the browser's own
// reconnection: that would replay the last `tailLines` lines into the shown
// log, and after an engine restart retry a port and token that are gone.

import type { StreamCredentials } from '@/lib/ipc';
import { parseStreamLine } from './log-lines';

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
  createSource: (url: string) => EventSource;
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
  let source: EventSource | undefined;
  let pending: string[] = [];
  let timer: unknown;

  const flush = () => {
    timer = undefined;
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    handlers.onLines(batch);
  };
  const cancelFlush = () => {
    if (timer !== undefined) deps.clearTimer(timer);
    timer = undefined;
  };
  const shut = () => {
    closed = true;
    cancelFlush();
    source?.close();
  };
  const stop = (how: LiveLogStop) => {
    if (closed) return;
    shut();
    flush();
    handlers.onStop(how);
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
    const opened = deps.createSource(liveLogUrl(credentials, query));
    source = opened;
    opened.onopen = () => {
      if (!closed) handlers.onOpen();
    };
    opened.addEventListener('init', () => {
      if (!closed) handlers.onOpen();
    });
    opened.onmessage = (message: MessageEvent) => {
      if (closed) return;
      pending.push(parseStreamLine(message.data));
      timer ??= deps.setTimer(flush, LIVE_BATCH_MS);
    };
    opened.addEventListener('end', () => stop('ended'));
    opened.onerror = (failure) => {
      if (closed) return;
      console.error('[PodLogsModal] SSE stream error:', failure);
      // The engine may have restarted with a new port and token.
      deps.resetCredentials();
      stop('failed');
    };
  };
  void start();
  return shut;
}
