// The desktop program's folder dialog and file drops; a plain browser has
// neither, and the path is typed there.

import { isDesktop } from '@/lib/ipc';

export interface DragDropEvent {
  type: 'enter' | 'over' | 'leave' | 'drop';
  paths?: string[];
}

interface DesktopExtras {
  dialog?: { open(options: Record<string, unknown>): Promise<unknown> };
  webview?: { onDragDropEvent(handler: (event: { payload: unknown }) => void): Promise<() => void> };
}

const extras = (): DesktopExtras | undefined => (window as unknown as { __LUMAVANE__?: DesktopExtras }).__LUMAVANE__;

export const hasNativeDialogs = (): boolean => isDesktop();

// The picked folder, or null when the dialog was cancelled.
export async function chooseFolder(title: string): Promise<string | null> {
  const dialog = extras()?.dialog;
  if (!dialog) throw new Error('Unable to open the folder picker.');
  const picked = await dialog.open({ directory: true, multiple: false, title });
  return typeof picked === 'string' ? picked : null;
}

// Listens for drops on the window; the returned function stops listening,
// also when the desktop program registers the listener only later.
export function onFolderDrop(handler: (event: DragDropEvent) => void): () => void {
  const webview = extras()?.webview;
  if (!isDesktop() || !webview) return () => {};
  let stopped = false;
  let unlisten: (() => void) | undefined;
  void webview
    .onDragDropEvent(({ payload }) => {
      if (!stopped) handler(payload as DragDropEvent);
    })
    .then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    });
  return () => {
    stopped = true;
    unlisten?.();
  };
}
