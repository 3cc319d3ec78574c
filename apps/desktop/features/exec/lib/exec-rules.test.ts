// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { debugCommand } from './exec-commands';
import { shellOption, runnerShell } from './shell-options';
import { clipboardKey } from './terminal-theme';
import { pasteFromClipboard, type PasteOutcome, type PasteSources } from './terminal-paste';
import { execSocketUrl, readMessage, resizeMessage } from './terminal-protocol';

describe('the exec socket', () => {
  it('sends the shown context, the container and the shell', () => {
    const url = new URL(
      execSocketUrl(
        { port: 4242, token: 'tok' },
        { contextName: 'kind-dev', namespace: 'shop', pod: 'web-1', container: 'app', shell: 'auto' },
      ),
    );
    expect(url.protocol).toBe('ws:');
    expect(url.host).toBe('127.0.0.1:4242');
    expect(url.pathname).toBe('/api/stream/exec');
    expect(Object.fromEntries(url.searchParams)).toEqual({
      token: 'tok',
      context: 'kind-dev',
      namespace: 'shop',
      pod: 'web-1',
      container: 'app',
      shell: 'auto',
    });
  });

  it.each([
    [120, 40, '{"type":"resize","cols":120,"rows":40}'],
    [undefined, undefined, '{"type":"resize","cols":80,"rows":24}'],
    [0, 0, '{"type":"resize","cols":80,"rows":24}'],
  ])('resize %s x %s is %s', (cols, rows, text) => {
    expect(resizeMessage(cols, rows)).toBe(text);
  });

  it.each([
    ['{"__lumavane_event":"distroless_detected"}', false, true],
    ['\r\n\x1b[1;31m[Lumavane] No interactive shell found in container (app).\x1b[0m', true, true],
    ['exec failed: stat /bin/sh: no such file or directory', true, true],
    ['stat /bin/bash: no such file or directory', true, true],
    ['$ ls\r\nhello.txt', true, false],
  ])('%j: shown %s, no shell %s', (text, show, noShell) => {
    expect(readMessage(text)).toEqual({ show, noShell });
  });
});

describe('shell choices', () => {
  it.each([
    ['auto', 'Auto (sh, bash, ash)', 'Recommended'],
    ['/bin/zsh', '/bin/zsh', 'Zsh'],
    ['/opt/fish', '/opt/fish', 'Custom'],
  ])('%s shows %s with badge %s', (value, trigger, badge) => {
    expect(shellOption(value)).toMatchObject({ triggerLabel: trigger, badge });
  });

  it.each([
    ['auto', '/bin/sh'],
    ['/bin/bash', '/bin/bash'],
  ])('a runner command under %s runs in %s', (choice, shell) => {
    expect(runnerShell(choice)).toBe(shell);
  });
});

describe('the debug command', () => {
  const at = { context: 'dev' };
  it.each([
    ['shop', 'web-1', 'app', 'kubectl --context dev debug -it -n shop web-1 --image=busybox --target=app'],
    ['shop', 'web-1', '', 'kubectl --context dev debug -it -n shop web-1 --image=busybox --target=main'],
    [
      'a b',
      'p;rm -rf ~',
      "x'y",
      "kubectl --context dev debug -it -n 'a b' 'p;rm -rf ~' --image=busybox '--target=x'\\''y'",
    ],
  ])('%s/%s/%s', (namespace, pod, container, text) => {
    expect(debugCommand(at, namespace, pod, container)).toBe(text);
  });
});

describe('clipboard keys in the terminal', () => {
  const key = (code: string, mods: Partial<KeyboardEventInit>, type = 'keydown') =>
    new KeyboardEvent(type, { code, ...mods });
  it.each([
    ['Control+Shift+C copies', key('KeyC', { ctrlKey: true, shiftKey: true }), 'copy'],
    ['Control+Shift+V pastes', key('KeyV', { ctrlKey: true, shiftKey: true }), 'paste'],
    ['Command+C copies', key('KeyC', { metaKey: true }), 'copy'],
    ['Command+V pastes', key('KeyV', { metaKey: true }), 'paste'],
    ['Control+C stays the interrupt', key('KeyC', { ctrlKey: true }), null],
    ['Control+V reaches the shell', key('KeyV', { ctrlKey: true }), null],
    ['a key release does nothing', key('KeyC', { ctrlKey: true, shiftKey: true }, 'keyup'), null],
  ])('%s', (_, event, action) => {
    expect(clipboardKey(event)).toBe(action);
  });
});

describe('the paste chord', () => {
  const refused = () => Promise.reject(new DOMException('Clipboard read refused', 'NotAllowedError'));
  it.each<[string, PasteSources, PasteOutcome, number]>([
    [
      'reads the clipboard',
      { readText: async () => 'ls -l', pasteCommand: () => true },
      { kind: 'read', text: 'ls -l' },
      0,
    ],
    [
      'falls back to the paste command when the read is refused',
      { readText: refused, pasteCommand: () => true },
      { kind: 'pasteEvent' },
      1,
    ],
    [
      'says why when both are refused',
      { readText: refused, pasteCommand: () => false },
      { kind: 'refused', reason: 'Clipboard read refused' },
      1,
    ],
    [
      'counts a throwing paste command as refused',
      {
        readText: refused,
        pasteCommand: () => {
          throw new Error('no document');
        },
      },
      { kind: 'refused', reason: 'Clipboard read refused' },
      1,
    ],
  ])('%s', async (_case, sources, outcome, commands) => {
    const pasteCommand = vi.fn(sources.pasteCommand);
    expect(await pasteFromClipboard({ ...sources, pasteCommand })).toEqual(outcome);
    expect(pasteCommand).toHaveBeenCalledTimes(commands);
  });
});
