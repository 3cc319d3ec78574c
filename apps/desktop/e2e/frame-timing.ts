// Frame timing inside the page, for the browser tests that log how long the
// interface takes to answer: from a key press or click to the end of the
// next frame painted after it, and the frames of a scroll or of a quiet spell.
import type { Locator, Page } from 'playwright-core';

declare global {
  interface Window {
    __frameTiming?: { inputs: number[] };
  }
}

// Records, for every key press and click from now on, the time from the event
// to the end of the next frame: a message posted from the frame's animation
// callback runs once its style, layout and paint are done.
export async function recordInputFrames(page: Page): Promise<void> {
  await page.evaluate(() => {
    if (window.__frameTiming) return;
    const timing = { inputs: [] as number[] };
    window.__frameTiming = timing;
    const onInput = (event: Event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => timing.inputs.push(performance.now() - start);
        channel.port2.postMessage(null);
      });
    };
    window.addEventListener('keydown', onInput, true);
    window.addEventListener('click', onInput, true);
  });
}

// The input times recorded since the last call, once every recorded input's frame has been painted.
export async function takeInputFrames(page: Page): Promise<number[]> {
  return page.evaluate(
    () =>
      new Promise<number[]>((done) =>
        requestAnimationFrame(() => setTimeout(() => done(window.__frameTiming!.inputs.splice(0)), 0)),
      ),
  );
}

// Durations of the frames while a scroller of the page is moved down a step a frame.
export function scrollFrames(scroller: Locator, frames = 40): Promise<number[]> {
  return scroller.evaluate(
    (el, count) =>
      new Promise<number[]>((done) => {
        const durations: number[] = [];
        let last = performance.now();
        const step = (now: number) => {
          durations.push(now - last);
          last = now;
          if (durations.length > count) return done(durations.slice(1));
          el.scrollTop += 2_000;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    frames,
  );
}

// Records frame durations from now until the returned stop is called: the
// longest says how long the page's busiest moment kept the next frame waiting.
export async function watchFrames(page: Page): Promise<() => Promise<number[]>> {
  await page.evaluate(() => {
    const w = window as unknown as { __watchedFrames: number[]; __watching: boolean };
    w.__watchedFrames = [];
    w.__watching = true;
    let last = performance.now();
    const step = (now: number) => {
      w.__watchedFrames.push(now - last);
      last = now;
      if (w.__watching) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  return () =>
    page.evaluate(() => {
      const w = window as unknown as { __watchedFrames: number[]; __watching: boolean };
      w.__watching = false;
      return w.__watchedFrames.splice(0);
    });
}

// "median 9.1, p95 14.0, max 16.2 ms over 21"
export function frameSummary(durations: number[]): string {
  if (durations.length === 0) return 'none recorded';
  const sorted = [...durations].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)]!.toFixed(1);
  return `median ${at(0.5)}, p95 ${at(0.95)}, max ${sorted.at(-1)!.toFixed(1)} ms over ${sorted.length}`;
}
