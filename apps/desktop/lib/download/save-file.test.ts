// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const desktop = vi.hoisted(() => ({ on: false }));
vi.mock('@/lib/ipc', () => ({ isDesktop: () => desktop.on }));

import {
  announceDownload,
  BROWSER_REVOKE_DELAY_MS,
  DESKTOP_OUTCOME_LIMIT_MS,
  FAILED_EVENT,
  FINISHED_EVENT,
  saveTextFile,
  type DownloadOutcome,
} from './save-file';

const URL_MADE = 'blob:lumavane://localhost/1';
type Handler = (event: { event: string; payload: unknown }) => void;
const handlers = new Map<string, Set<Handler>>();
const clicks: Array<{ href: string; download: string }> = [];
const revoked: string[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  handlers.clear();
  clicks.length = 0;
  revoked.length = 0;
  desktop.on = false;
  URL.createObjectURL = vi.fn(() => URL_MADE);
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push({ href: this.href, download: this.download });
  });
  window.__LUMAVANE__ = {
    core: { invoke: async () => null },
    event: {
      listen: async (name, handler) => {
        const set = handlers.get(name) ?? new Set();
        set.add(handler as Handler);
        handlers.set(name, set);
        return () => set.delete(handler as Handler);
      },
    },
  };
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__LUMAVANE__;
});

const report = (name: string, payload: unknown) => handlers.get(name)?.forEach((h) => h({ event: name, payload }));
const listening = () => [...handlers.values()].reduce((n, set) => n + set.size, 0);

describe('in a browser', () => {
  it('hands the address to the link and revokes it only after a while', async () => {
    expect(await saveTextFile('kind: Pod\n', 'web.yaml', 'text/yaml')).toEqual({ kind: 'started' });
    expect(clicks).toEqual([{ href: URL_MADE, download: 'web.yaml' }]);
    vi.advanceTimersByTime(BROWSER_REVOKE_DELAY_MS - 1);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual([URL_MADE]);
  });
});

describe('in the desktop window', () => {
  beforeEach(() => {
    desktop.on = true;
  });

  it.each<[string, string, unknown, DownloadOutcome]>([
    ['saved', FINISHED_EVENT, { uri: URL_MADE, destination: '/home/u/web.yaml' }, { kind: 'saved' }],
    [
      'failed',
      FAILED_EVENT,
      { uri: URL_MADE, error: 'No space left', cancelled: false },
      { kind: 'failed', error: 'No space left' },
    ],
    ['cancelled', FAILED_EVENT, { uri: URL_MADE, error: 'cancelled', cancelled: true }, { kind: 'cancelled' }],
  ])('keeps the address until the program reports the download %s', async (_case, name, payload, outcome) => {
    const saving = saveTextFile('x', 'web.yaml', 'text/yaml');
    await vi.advanceTimersByTimeAsync(0);
    expect(clicks).toHaveLength(1);
    // A report on another download changes nothing.
    report(FINISHED_EVENT, { uri: 'blob:lumavane://localhost/other' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(revoked).toEqual([]);
    report(name, payload);
    expect(await saving).toEqual(outcome);
    expect(revoked).toEqual([URL_MADE]);
    expect(listening()).toBe(0);
  });

  it('gives the address up when no report comes', async () => {
    const saving = saveTextFile('x', 'web.yaml', 'text/yaml');
    await vi.advanceTimersByTimeAsync(DESKTOP_OUTCOME_LIMIT_MS);
    expect(await saving).toEqual({ kind: 'started' });
    expect(revoked).toEqual([URL_MADE]);
    expect(listening()).toBe(0);
  });
});

describe('announceDownload', () => {
  it.each<[DownloadOutcome, string[], string[]]>([
    [{ kind: 'saved' }, ['Saved'], []],
    [{ kind: 'started' }, ['Saved'], []],
    [{ kind: 'failed', error: 'disk full' }, [], ['Download failed: disk full']],
    [{ kind: 'cancelled' }, [], []],
  ])('%j', (outcome, successes, errors) => {
    const notify = { success: vi.fn(), error: vi.fn() };
    announceDownload(outcome, 'Saved', notify);
    expect(notify.success.mock.calls.flat()).toEqual(successes);
    expect(notify.error.mock.calls.flat()).toEqual(errors);
  });
});
