// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', () => ({ isDesktop: () => true }));

import { chooseFolder, onFolderDrop, type DragDropEvent } from './lib/native-folder';

type Handler = (event: { payload: unknown }) => void;

function desktopWith(register: (handler: Handler) => Promise<() => void>, open = vi.fn()) {
  Object.defineProperty(window, '__LUMAVANE__', {
    configurable: true,
    value: { dialog: { open }, webview: { onDragDropEvent: register } },
  });
  return open;
}

afterEach(() => {
  delete (window as { __LUMAVANE__?: unknown }).__LUMAVANE__;
});

describe('file drops', () => {
  it('stops listening when the view goes away before the listener is registered', async () => {
    let release!: () => void;
    const unlisten = vi.fn();
    let handler: Handler | undefined;
    desktopWith(
      (h) =>
        new Promise((resolve) => {
          handler = h;
          release = () => resolve(unlisten);
        }),
    );
    const seen: DragDropEvent[] = [];
    const stop = onFolderDrop((event) => seen.push(event));
    stop();
    release();
    await Promise.resolve();
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledOnce();
    handler!({ payload: { type: 'drop', paths: ['/late'] } });
    expect(seen).toEqual([]);
  });

  it('passes drops on while the view is shown', async () => {
    let handler: Handler | undefined;
    desktopWith(async (h) => {
      handler = h;
      return () => {};
    });
    const seen: DragDropEvent[] = [];
    onFolderDrop((event) => seen.push(event));
    handler!({ payload: { type: 'drop', paths: ['/repo'] } });
    expect(seen).toEqual([{ type: 'drop', paths: ['/repo'] }]);
  });
});

describe('the folder dialog', () => {
  it.each([
    ['/home/me/repo', '/home/me/repo'],
    [null, null],
  ])('asks for one folder and gives %j as %j', async (answer, expected) => {
    const open = desktopWith(
      async () => () => {},
      vi.fn(async () => answer),
    );
    expect(await chooseFolder('Choose a GitOps repository')).toBe(expected);
    expect(open).toHaveBeenCalledWith({ directory: true, multiple: false, title: 'Choose a GitOps repository' });
  });
});
