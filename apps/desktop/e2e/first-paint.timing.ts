// How soon the page paints through the development bridge. A measurement of
// time, so it runs on its own once every other test has ended (see
// scripts/test): beside a compiler's jobs it would measure their load.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, missingPieces, origin, removeProfile, startBridge, type Bridge } from './harness';

let bridge: Bridge;

beforeAll(async () => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run the browser tests: ${missing}`);
  bridge = await startBridge();
});
afterAll(async () => bridge?.stop());

describe('the page through the bridge', () => {
  it('paints first within the budget', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      const samples: number[] = [];
      for (let i = 0; i < 5; i++) {
        await page.goto(`${origin}/?sample=${i}`, { waitUntil: 'load' });
        // The entry may be recorded just after the load event.
        const paint = await page.evaluate(
          () =>
            new Promise<number>((resolve) => {
              new PerformanceObserver((list) => {
                const entry = list.getEntries().find((e) => e.name === 'first-contentful-paint');
                if (entry) resolve(entry.startTime);
              }).observe({ type: 'paint', buffered: true });
            }),
        );
        samples.push(paint);
      }
      samples.sort((a, b) => a - b);
      const median = samples[2]!;
      console.log(
        `first contentful paint through the bridge: median ${median.toFixed(0)} ms of ${samples.map((s) => s.toFixed(0)).join(', ')}`,
      );
      expect(samples[0]).toBeGreaterThan(0);
      expect(median).toBeLessThan(300);
    } finally {
      await browser.close();
      removeProfile(browser.profile);
    }
  });
});
