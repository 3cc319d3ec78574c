// What the terminal sends to and reads from the engine's exec socket.

import type { StreamCredentials } from '@/lib/ipc';

export const DISTROLESS_EVENT = 'distroless_detected';
export const DEFAULT_SIZE = { cols: 80, rows: 24 } as const;

const noShellMarkers = [
  DISTROLESS_EVENT,
  'No interactive shell found in container',
  'stat /bin/sh: no such file or directory',
  'stat /bin/bash: no such file or directory',
];

export interface ExecTarget {
  contextName: string;
  namespace: string;
  pod: string;
  container: string;
  shell: string;
}

export function execSocketUrl(credentials: StreamCredentials, target: ExecTarget): string {
  const params = new URLSearchParams({ token: credentials.token });
  if (target.contextName) params.set('context', target.contextName);
  params.set('namespace', target.namespace);
  params.set('pod', target.pod);
  if (target.container) params.set('container', target.container);
  params.set('shell', target.shell);
  return `ws://127.0.0.1:${credentials.port}/api/stream/exec?${params.toString()}`;
}

// An emulator whose size is not known yet reports 0 or nothing.
export function resizeMessage(cols: number | undefined, rows: number | undefined): string {
  return JSON.stringify({
    type: 'resize',
    cols: cols && cols > 0 ? cols : DEFAULT_SIZE.cols,
    rows: rows && rows > 0 ? rows : DEFAULT_SIZE.rows,
  });
}

export interface ReadMessage {
  // Shown to the user: everything but the marker event.
  show: boolean;
  noShell: boolean;
}

export function readMessage(text: string): ReadMessage {
  return {
    show: !text.includes(DISTROLESS_EVENT),
    noShell: noShellMarkers.some((marker) => text.includes(marker)),
  };
}
