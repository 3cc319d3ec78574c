// How soon the page paints through the development bridge. A measurement of
// time, so it runs on its own once every other test has ended (see
// scripts/test): beside a compiler's jobs it would measure their load. What it
// asserts holds on a loaded machine too: the page is measured against the
// same document with its bundles held back, the two loads taking turns, so
// load slows both alike.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, missingPieces, origin, removeProfile, startBridge, type Bridge } from './harness';

let bridge: Bridge;

beforeAll(async () => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run the browser tests: ${missing}`);
  bridge = await startBridge();
});
afterAll(async () => bridge?.stop());

// The first contentful paint of one load, in the page's own time.
async function firstPaint(page: Page, sample: number): Promise<number> {
  await page.goto(`${origin}/?sample=${sample}`, { waitUntil: 'load' });
  // The entry may be recorded just after the load event.
  return page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        new PerformanceObserver((list) => {
          const entry = list.getEntries().find((e) => e.name === 'first-contentful-paint');
          if (entry) resolve(entry.startTime);
        }).observe({ type: 'paint', buffered: true });
      }),
  );
}

const median = (samples: number[]) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)]!;
const shown = (samples: number[]) => samples.map((s) => s.toFixed(0)).join(', ');

describe('the page through the bridge', () => {
  it('paints first about as soon as its document alone does', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      const bare = await browser.context.newPage();
      await bare.route('**/_next/static/chunks/*.js', (route) => route.abort());
      const full: number[] = [];
      const alone: number[] = [];
      for (let i = 0; i < 7; i++) {
        full.push(await firstPaint(page, i));
        alone.push(await firstPaint(bare, i));
      }
      console.log(
        `first contentful paint through the bridge: median ${median(full).toFixed(0)} ms of ${shown(full)}; ` +
          `the document without its bundles: median ${median(alone).toFixed(0)} ms of ${shown(alone)}`,
      );
      expect(Math.min(...full)).toBeGreaterThan(0);
      // The bundles load beside the first paint, not before it.
      expect(median(full)).toBeLessThan(2 * median(alone));
    } finally {
      await browser.close();
      removeProfile(browser.profile);
    }
  });
});
