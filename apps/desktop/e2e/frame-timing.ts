// Frame timing inside the page, for the browser tests that log how long the
// interface takes to answer: from a key press or click to the end of the
// next frame painted after it, and the frames of a scroll or of a quiet spell.
import type { CDPSession, Locator, Page } from 'playwright-core';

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

export interface Frames {
  // Every frame's interval while the run lasted.
  intervals: number[];
  // The main thread's busy time meanwhile: script, style, layout, paint.
  busyMs: number;
}

// The page's main thread busy time (script, style, layout, paint) while `run`
// runs, from its task metrics (`cdp` has Performance enabled): unlike a
// latency, it does not grow with the machine's load or the vsync phase.
export async function mainThreadMs(cdp: CDPSession, run: () => Promise<unknown>): Promise<number> {
  const taskSeconds = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0;
  };
  const before = await taskSeconds();
  await run();
  return ((await taskSeconds()) - before) * 1000;
}

// The frames painted while `run` runs, from the page's own frame clock, and
// the main thread's busy time meanwhile, the clock's own frames included.
export async function measureFrames(page: Page, cdp: CDPSession, run: () => Promise<unknown>): Promise<Frames> {
  await page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __frameLoop: boolean };
    w.__frames = [];
    w.__frameLoop = true;
    let last = performance.now();
    const tick = (now: number) => {
      w.__frames.push(now - last);
      last = now;
      if (w.__frameLoop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const busyMs = await mainThreadMs(cdp, run);
  const intervals = await page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __frameLoop: boolean };
    w.__frameLoop = false;
    return w.__frames.slice(1);
  });
  return { intervals, busyMs };
}

// One task of the page's main thread, from a trace.
export interface MainTask {
  start: number;
  ms: number;
  keydown: boolean;
  paints: boolean;
}

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  args?: { name?: string; data?: { type?: string } };
}

// The main thread's tasks while `run` runs, from a performance trace of the page.
export async function traceMainThread(cdp: CDPSession, run: () => Promise<unknown>): Promise<MainTask[]> {
  const events: TraceEvent[] = [];
  const collect = (batch: { value: object[] }) => events.push(...(batch.value as TraceEvent[]));
  cdp.on('Tracing.dataCollected', collect);
  const complete = new Promise<void>((done) => cdp.once('Tracing.tracingComplete', () => done()));
  await cdp.send('Tracing.start', {
    categories: 'devtools.timeline,disabled-by-default-devtools.timeline',
    transferMode: 'ReportEvents',
  });
  await run();
  await cdp.send('Tracing.end');
  await complete;
  cdp.off('Tracing.dataCollected', collect);

  const thread = (e: TraceEvent) => `${e.pid}:${e.tid}`;
  const keydowns = events.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown');
  const mains = new Set(events.filter((e) => e.ph === 'M' && e.args?.name === 'CrRendererMain').map((e) => thread(e)));
  // The renderer main thread that handled the keys, or the busiest one.
  const spans = events.filter((e) => e.ph === 'X' && e.dur !== undefined && mains.has(thread(e)));
  const main = keydowns.length
    ? thread(keydowns[0]!)
    : [...mains].sort(
        (a, b) => spans.filter((e) => thread(e) === b).length - spans.filter((e) => thread(e) === a).length,
      )[0];
  const mine = spans.filter((e) => thread(e) === main).sort((a, b) => a.ts - b.ts);
  const tasks = mine.filter((e) => e.name === 'RunTask');
  return tasks.map((task) => {
    const end = task.ts + task.dur!;
    const inside = mine.filter((e) => e.ts >= task.ts && e.ts + e.dur! <= end);
    return {
      start: task.ts / 1000,
      ms: task.dur! / 1000,
      keydown: inside.some((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown'),
      paints: inside.some((e) => e.name === 'Paint'),
    };
  });
}

// Per key press, the main thread's work from its task to the end of the
// first frame painted after it: the time the keystroke costs, without the
// wait for the next frame that its latency also holds.
export function keystrokeWork(tasks: MainTask[]): number[] {
  const work: number[] = [];
  tasks.forEach((task, i) => {
    if (!task.keydown) return;
    let ms = 0;
    for (let k = i; k < tasks.length; k++) {
      if (k > i && tasks[k]!.keydown) break;
      ms += tasks[k]!.ms;
      if (tasks[k]!.paints) break;
    }
    work.push(ms);
  });
  return work;
}

// The tasks after the frame of the last key press.
export function tasksAfterBurst(tasks: MainTask[]): MainTask[] {
  const lastKey = tasks.findLastIndex((task) => task.keydown);
  if (lastKey < 0) return tasks;
  const painted = tasks.findIndex((task, i) => i >= lastKey && task.paints);
  return tasks.slice((painted < 0 ? lastKey : painted) + 1);
}

// "median 9.1, p95 14.0, max 16.2 ms over 21"
export function frameSummary(durations: number[]): string {
  if (durations.length === 0) return 'none recorded';
  const sorted = [...durations].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)]!.toFixed(1);
  return `median ${at(0.5)}, p95 ${at(0.95)}, max ${sorted.at(-1)!.toFixed(1)} ms over ${sorted.length}`;
}
