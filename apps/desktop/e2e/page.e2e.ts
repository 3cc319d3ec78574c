// The page in chromium through the development bridge: it loads cleanly under
// the desktop program's policy, paints its stored preferences before any
// bundle runs, takes over the page from a stored profile cleanly, and shows
// the splash once per machine, never taking a click from what it covers.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { SPLASH_FADE_MS, SPLASH_SHOW_MS } from '../features/app-root/lib/splash-timing';
import { engineLacks, launchBrowser, missingPieces, origin, removeProfile, startBridge, type Bridge } from './harness';

let bridge: Bridge;
let contextsMissing = true;

beforeAll(async () => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run the browser tests: ${missing}`);
  bridge = await startBridge();
  contextsMissing = await engineLacks('clusters.listContexts');
});
afterAll(async () => bridge?.stop());

// Console errors, uncaught exceptions and refused loads of one page.
function watchProblems(page: Page) {
  const problems: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed load: ${request.url()} ${request.failure()?.errorText}`));
  return problems;
}

// The start of the cluster store, watched from before the page loads: the
// contexts answered and loaded, and the event stream admitted.
function storeStart(page: Page): () => Promise<void> {
  const contexts = page.waitForResponse(
    (r) => r.url().endsWith('/api/rpc') && (r.request().postData() ?? '').includes('"clusters.listContexts"'),
  );
  const stream = page.waitForResponse((r) => r.url().includes('/api/stream/events'));
  return async () => {
    await contexts;
    await page.waitForFunction(() => window.__lumavaneE2E?.clusterStore.getState().isLoading === false);
    expect((await stream).status()).toBe(200);
  };
}

interface SplashTimes {
  __splashShown?: number;
  __splashGone?: number;
}

async function splashAppeared(page: Page): Promise<boolean> {
  return page.evaluate(() => (window as SplashTimes).__splashShown !== undefined);
}

// Records when the splash is attached and when it goes, in the page's own
// time from before the first script runs: a busy machine can only delay
// the commits that end it, never bring them closer.
const recordSplash = () => {
  const times = window as SplashTimes;
  const mark = () => {
    const there = document.querySelector('[data-testid="splash-screen"]') !== null;
    if (there && times.__splashShown === undefined) times.__splashShown = performance.now();
    if (!there && times.__splashShown !== undefined && times.__splashGone === undefined)
      times.__splashGone = performance.now();
  };
  new MutationObserver(mark).observe(document, { childList: true, subtree: true });
};

describe('the page through the bridge', () => {
  it('loads with no console error, exception or refused load', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      const problems = watchProblems(page);
      const started = storeStart(page);
      await page.goto(origin, { waitUntil: 'load' });
      await page.getByTestId('workspace-main').waitFor();
      await started();
      // Until the engine answers the method, the store reports the failed load, as it must.
      const expected = contextsMissing ? ['console: [ClusterStore] Failed to load contexts:'] : [];
      const unexpected = problems.filter((p) => !expected.some((e) => p.startsWith(e)));
      expect(unexpected).toEqual([]);
    } finally {
      await browser.close();
      removeProfile(browser.profile);
    }
  });

  it('applies the stored font size before the bundles run, under the page policy', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await page.goto(origin);
      await page.evaluate(() =>
        localStorage.setItem(
          'lumavane-preferences',
          JSON.stringify({ state: { fontSize: 'xl', reducedMotion: true }, version: 0 }),
        ),
      );
      // With every bundle blocked, only the page's own inline scripts can act.
      await page.route('**/_next/static/chunks/*.js', (route) => route.abort());
      await page.reload({ waitUntil: 'domcontentloaded' });
      const root = await page.evaluate(() => ({
        fontSize: document.documentElement.getAttribute('data-font-size'),
        reducedMotion: document.documentElement.getAttribute('data-reduced-motion'),
        px: getComputedStyle(document.documentElement).fontSize,
        dark: document.documentElement.classList.contains('dark'),
      }));
      expect(root).toEqual({ fontSize: 'xl', reducedMotion: 'true', px: '20px', dark: true });
    } finally {
      await browser.close();
      removeProfile(browser.profile);
    }
  });

  it('takes over the page from a stored profile with no console error, then shows the kept values', async () => {
    const first = await launchBrowser();
    const profile = first.profile;
    try {
      const page = await first.context.newPage();
      await page.goto(origin);
      await page.evaluate(() => {
        localStorage.setItem(
          'lumavane-preferences',
          JSON.stringify({
            state: { fontSize: 'xl', defaultPageSize: 250, autoRefreshSeconds: 30, reducedMotion: true },
            version: 0,
          }),
        );
        localStorage.setItem('lumavane-learning', JSON.stringify({ state: { learningMode: false }, version: 0 }));
        localStorage.setItem('lumavane_splash_seen', 'true');
        localStorage.setItem('theme', 'light');
      });
      await first.close();

      const second = await launchBrowser(profile);
      try {
        const again = await second.context.newPage();
        const problems = watchProblems(again);
        const started = storeStart(again);
        await again.goto(origin, { waitUntil: 'load' });
        await again.getByTestId('workspace-main').waitFor();
        await started();
        const expected = contextsMissing ? ['console: [ClusterStore] Failed to load contexts:'] : [];
        expect(problems.filter((p) => !expected.some((e) => p.startsWith(e)))).toEqual([]);
        const root = await again.evaluate(() => ({
          fontSize: document.documentElement.getAttribute('data-font-size'),
          light: document.documentElement.classList.contains('light'),
          kept: JSON.parse(localStorage.getItem('lumavane-preferences') ?? 'null'),
        }));
        // The root shows the kept values only if the store loaded them (its defaults
        // would replace the attribute the page script set), and nothing wrote over them.
        expect(root).toEqual({
          fontSize: 'xl',
          light: true,
          kept: {
            state: { fontSize: 'xl', defaultPageSize: 250, autoRefreshSeconds: 30, reducedMotion: true },
            version: 0,
          },
        });
      } finally {
        await second.close();
      }
    } finally {
      removeProfile(profile);
    }
  });

  it('passes the click that ends the splash, and any during its fade, to the sidebar beneath', async () => {
    const cases = [
      { name: 'while it shows', during: 'showing' },
      { name: 'while it fades', during: 'fading' },
    ] as const;
    for (const { name, during } of cases) {
      const browser = await launchBrowser();
      try {
        const page = await browser.context.newPage();
        await page.goto(origin);
        const splash = page.getByTestId('splash-screen');
        await splash.waitFor({ state: 'visible' });
        const entry = await page.getByTestId('nav-item-pods').boundingBox();
        expect(entry, name).not.toBeNull();
        if (during === 'fading') {
          await page.keyboard.press('Escape');
          await page.waitForFunction(() =>
            document.querySelector('[data-testid="splash-screen"]')?.classList.contains('opacity-0'),
          );
        }
        // A real click at the entry's place, where the splash lies above it.
        await page.mouse.click(entry!.x + entry!.width / 2, entry!.y + entry!.height / 2);
        // The Pods tab is there from the start: what the click changes is which tab is shown.
        await page.locator('[data-testid="tab-pods"][aria-selected="true"]').waitFor();
        await splash.waitFor({ state: 'detached' });
      } finally {
        await browser.close();
        removeProfile(browser.profile);
      }
    }
  });

  it('opens the sidebar entry clicked before the bundles took the page over', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await page.goto(origin);
      await page.evaluate(() => localStorage.setItem('lumavane_splash_seen', 'true'));
      // The bundles wait until the page has been clicked: only the page itself is live.
      let release!: () => void;
      const clicked = new Promise<void>((resolve) => (release = resolve));
      await page.route('**/_next/static/chunks/*.js', async (route) => {
        await clicked;
        await route.continue();
      });
      await page.goto(origin, { waitUntil: 'domcontentloaded' });
      const entry = await page.getByTestId('nav-item-pods').boundingBox();
      expect(entry).not.toBeNull();
      await page.mouse.click(entry!.x + entry!.width / 2, entry!.y + entry!.height / 2);
      expect(await page.getByTestId('tab-pods').getAttribute('aria-selected')).toBe('false');
      release();
      await page.locator('[data-testid="tab-pods"][aria-selected="true"]').waitFor();
    } finally {
      await browser.close();
      removeProfile(browser.profile);
    }
  });

  it('shows the splash at the first start only', async () => {
    const first = await launchBrowser();
    const profile = first.profile;
    try {
      const page = await first.context.newPage();
      await page.addInitScript(recordSplash);
      await page.goto(origin);
      await page.getByTestId('splash-screen').waitFor({ state: 'visible' });
      await page.getByTestId('splash-screen').waitFor({ state: 'detached' });
      // On screen for its time, then the fade (a millisecond for the page clock's coarse steps).
      const { shown, gone } = await page.evaluate(() => ({
        shown: (window as SplashTimes).__splashShown!,
        gone: (window as SplashTimes).__splashGone!,
      }));
      expect(gone - shown).toBeGreaterThanOrEqual(SPLASH_SHOW_MS + SPLASH_FADE_MS - 1);
      expect(await page.evaluate(() => localStorage.getItem('lumavane_splash_seen'))).toBe('true');
      await first.close();

      const second = await launchBrowser(profile);
      try {
        const again = await second.context.newPage();
        await again.addInitScript(recordSplash);
        await again.goto(origin);
        await again.getByTestId('workspace-main').waitFor();
        // Once the store holds the splash as dismissed it can no longer show.
        await again.waitForFunction(() => window.__lumavaneE2E?.clusterStore.getState().splashDismissed === true);
        expect(await splashAppeared(again)).toBe(false);
      } finally {
        await second.close();
      }
    } finally {
      removeProfile(profile);
    }
  });
});
