// Saving a text the interface made as a file. The link's blob address must
// live until the download has read it: the desktop program reports how each
// download ended (after its save dialog, which waits on the user), and a
// browser has taken the address over shortly after the click.

import { isDesktop } from '@/lib/ipc';
import { loadDesktopBridge, type DesktopEvent } from '@/lib/ipc/desktop-bridge';

export type DownloadOutcome =
  { kind: 'saved' } | { kind: 'started' } | { kind: 'cancelled' } | { kind: 'failed'; error: string };

export const FINISHED_EVENT = 'lumavane://download-finished';
export const FAILED_EVENT = 'lumavane://download-failed';
// A download the desktop program never reports on still gives its address up.
export const DESKTOP_OUTCOME_LIMIT_MS = 30 * 60_000;
export const BROWSER_REVOKE_DELAY_MS = 10_000;

interface OutcomePayload {
  uri?: unknown;
  error?: unknown;
  cancelled?: unknown;
}

function click(url: string, name: string) {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
}

// Resolves with the desktop program's report on `url`, or `started` when
// none came within the limit.
async function desktopOutcome(url: string, start: () => void): Promise<DownloadOutcome> {
  const bridge = loadDesktopBridge();
  let settle!: (outcome: DownloadOutcome) => void;
  const outcome = new Promise<DownloadOutcome>((resolve) => (settle = resolve));
  const mine = (event: DesktopEvent) => (event.payload as OutcomePayload | null)?.uri === url;
  const stops = await Promise.all([
    bridge.listen(FINISHED_EVENT, (event) => mine(event) && settle({ kind: 'saved' })),
    bridge.listen(FAILED_EVENT, (event) => {
      if (!mine(event)) return;
      const payload = event.payload as OutcomePayload;
      settle(
        payload.cancelled === true
          ? { kind: 'cancelled' }
          : { kind: 'failed', error: typeof payload.error === 'string' ? payload.error : 'download failed' },
      );
    }),
  ]);
  const limit = setTimeout(() => settle({ kind: 'started' }), DESKTOP_OUTCOME_LIMIT_MS);
  try {
    start();
    return await outcome;
  } finally {
    clearTimeout(limit);
    stops.forEach((stop) => stop());
  }
}

export async function saveTextFile(text: string, name: string, type: string): Promise<DownloadOutcome> {
  let url: string;
  try {
    url = URL.createObjectURL(new Blob([text], { type }));
  } catch (error) {
    return { kind: 'failed', error: error instanceof Error ? error.message : String(error) };
  }
  if (!isDesktop()) {
    click(url, name);
    setTimeout(() => URL.revokeObjectURL(url), BROWSER_REVOKE_DELAY_MS);
    return { kind: 'started' };
  }
  try {
    return await desktopOutcome(url, () => click(url, name));
  } catch (error) {
    return { kind: 'failed', error: error instanceof Error ? error.message : String(error) };
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The toast for a download's outcome; a cancel by the user needs none.
export function announceDownload(outcome: DownloadOutcome, savedText: string, notify: NotifyDownload) {
  if (outcome.kind === 'failed') notify.error(`Download failed: ${outcome.error}`);
  else if (outcome.kind !== 'cancelled') notify.success(savedText);
}

export interface NotifyDownload {
  success(text: string): unknown;
  error(text: string): unknown;
}
