// The Pods view on a large cluster, in chromium through the development
// bridge: the cold click (as soon as "Pods" is drawn, while the start-up
// reads are out) to real rows, time from opening the view to its first
// painted rows, frame time
// while scrolling through "All" rows, and frame time while the cluster
// changes 100 pods a second. A benchmark, not a test: it prints its figures
// (see bench/pods-view/README.md) and fails only when it cannot measure.
//
// The pods must be there already: bench/pods-view's program creates them
// (`pods_view_bench ENVFILE --pods N --runs 1 --keep`); LUMAVANE_CLUSTER_ENV
// names that cluster's env file.
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { Agent, request } from 'node:https';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { CDPSession, Page } from 'playwright-core';
import {
  engineBinary,
  launchBrowser,
  missingPieces,
  origin,
  removeProfile,
  startBridge,
  startCluster,
  type Bridge,
  type Browser,
  type Cluster,
} from '../harness';
import { measureFrames, type Frames } from '../frame-timing';
import { replyEnd } from './reply-lines';
import type {} from '@/lib/e2e/e2e-hooks';

const NAMESPACE = 'lumavane-bench-pods-view';
const SCROLL_MS = 4_000;
const CHANGES_PER_SECOND = 100;

let cluster: Cluster | undefined;
let bridge: Bridge | undefined;
let browser: Browser | undefined;

beforeAll(async () => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run: ${missing}`);
  const started = startCluster();
  if (typeof started === 'string') throw new Error(started);
  cluster = started;
  bridge = await startBridge([cluster.env.LUMAVANE_KUBECONFIG_ADMIN!]);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  if (browser) removeProfile(browser.profile);
  await bridge?.stop();
  cluster?.stop();
});

// The engine's own "pods.list", in a new engine of the bridge's home: from
// writing the request line to reading the reply's last byte.
async function engineAloneMs(home: string): Promise<number> {
  const engine = spawn(engineBinary!, [], { env: { ...process.env, HOME: home }, stdio: ['pipe', 'pipe', 'ignore'] });
  const reply = (id: number) =>
    new Promise<void>((resolve, reject) => {
      const ended = replyEnd(id);
      const onData = (chunk: Buffer) => {
        const head = ended(chunk);
        if (head === undefined) return;
        engine.stdout!.off('data', onData);
        // An error is no time to compare with.
        if (head.includes('"error"')) reject(new Error(`the engine answered ${head}...`));
        else resolve();
      };
      engine.stdout!.on('data', onData);
      engine.once('exit', () => reject(new Error('the engine ended')));
    });
  engine.stdin!.write('{"jsonrpc":"2.0","id":1,"method":"handshake"}\n');
  await reply(1);
  const began = performance.now();
  engine.stdin!.write('{"jsonrpc":"2.0","id":2,"method":"pods.list","params":{"contextName":"","namespace":"all"}}\n');
  await reply(2);
  const ms = performance.now() - began;
  engine.stdin!.end();
  return ms;
}

// A DevTools performance trace (the Performance panel opens the file), from
// before the page loads until `stop` is called.
async function startTrace(cdp: CDPSession): Promise<() => Promise<string>> {
  await cdp.send('Tracing.start', {
    transferMode: 'ReturnAsStream',
    traceConfig: {
      includedCategories: [
        'devtools.timeline',
        'disabled-by-default-devtools.timeline',
        'disabled-by-default-devtools.timeline.frame',
        'disabled-by-default-v8.cpu_profiler',
        'v8.execute',
        'blink.user_timing',
        'loading',
      ],
    },
  });
  return async () => {
    const complete = new Promise<string>((resolve) =>
      cdp.once('Tracing.tracingComplete', (event) => resolve(event.stream!)),
    );
    await cdp.send('Tracing.end');
    const handle = await complete;
    const parts: string[] = [];
    for (;;) {
      const chunk = await cdp.send('IO.read', { handle });
      parts.push(chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString() : chunk.data);
      if (chunk.eof) break;
    }
    await cdp.send('IO.close', { handle });
    return parts.join('');
  };
}

function percentile(sorted: number[], p: number) {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] ?? NaN;
}

function describeFrames(what: string, frames: Frames) {
  const sorted = [...frames.intervals].sort((a, b) => a - b);
  const busyMsPerFrame = frames.busyMs / Math.max(1, frames.intervals.length);
  const late = sorted.filter((ms) => ms > 16.7 * 1.5).length;
  console.log(
    `${what}: ${sorted.length} frames, interval median ${percentile(sorted, 50).toFixed(1)} ms, ` +
      `p95 ${percentile(sorted, 95).toFixed(1)} ms, max ${(sorted.at(-1) ?? NaN).toFixed(1)} ms, ` +
      `${late} frames late; main thread busy ${busyMsPerFrame.toFixed(1)} ms a frame (target <= 16.7 ms)`,
  );
}

// Scrolls the list a steady distance every frame for `ms`.
async function scrollFor(page: Page, ms: number) {
  await page.evaluate(
    (duration) =>
      new Promise<void>((resolve) => {
        const list = document.querySelector<HTMLElement>('[data-testid="list-table"]')!;
        const began = performance.now();
        const step = (now: number) => {
          list.scrollTop += 120;
          if (list.scrollTop + list.clientHeight >= list.scrollHeight) list.scrollTop = 0;
          if (now - began < duration) requestAnimationFrame(step);
          else resolve();
        };
        requestAnimationFrame(step);
      }),
    ms,
  );
}

// 100 pod changes a second on the API server (an annotation each), for `ms`.
async function changePods(env: Record<string, string>, names: string[], ms: number) {
  const agent = new Agent({
    keepAlive: true,
    maxSockets: 16,
    ca: readFileSync(env.LUMAVANE_CLUSTER_CA_FILE!),
    cert: readFileSync(env.LUMAVANE_ADMIN_CERT_FILE!),
    key: readFileSync(env.LUMAVANE_ADMIN_KEY_FILE!),
  });
  const server = new URL(env.LUMAVANE_CLUSTER_SERVER!);
  const patch = (name: string, n: number) =>
    new Promise<void>((resolve, reject) => {
      const body = JSON.stringify({ metadata: { annotations: { 'lumavane.test/change': String(n) } } });
      const req = request(
        {
          agent,
          host: server.hostname,
          port: server.port,
          method: 'PATCH',
          path: `/api/v1/namespaces/${NAMESPACE}/pods/${name}`,
          headers: { 'Content-Type': 'application/merge-patch+json', 'Content-Length': Buffer.byteLength(body) },
        },
        (res) => {
          res.resume();
          res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`PATCH ${res.statusCode}`))));
        },
      );
      req.on('error', reject);
      req.end(body);
    });
  const began = Date.now();
  const pending: Promise<void>[] = [];
  for (let n = 0; Date.now() - began < ms; n++) {
    const due = began + (n * 1000) / CHANGES_PER_SECOND;
    const wait = due - Date.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    pending.push(patch(names[n % names.length]!, n));
  }
  await Promise.all(pending);
  agent.destroy();
  return pending.length;
}

// A real pod row of the bench's namespace is on screen, not a row of the
// loading skeleton (which names no object) nor the empty or offline state.
const ROWS_SHOWN = (namespace: string) =>
  document.querySelector(`[data-testid="list-row"][data-row-key^="${namespace}/"]`) !== null &&
  document.querySelector('[data-testid="table-skeleton-row"]') === null;

// The cold click: a new page of a new profile (the splash shows, as at the
// first start), "Pods" clicked where it is drawn the moment it is in the
// page, while the start-up reads are out. Clicked again each 10 s the Pods
// tab is not shown (a lost click); from the first click to real rows, and
// to the page's request of "pods.list" (its largest reply).
async function coldClick(): Promise<{
  clicks: number;
  tabMs: number;
  rowsMs: number;
  askedMs: number;
  pods: number;
}> {
  const cold = await launchBrowser();
  try {
    const page = await cold.context.newPage();
    await page.goto(origin, { waitUntil: 'commit' });
    const entry = page.getByTestId('nav-item-pods');
    await entry.waitFor({ state: 'visible', timeout: 60_000 });
    const box = (await entry.boundingBox())!;
    const began = performance.now();
    const pageBegan = await page.evaluate(() => performance.now());
    let clicks = 0;
    let tabMs = -1;
    for (;;) {
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      clicks += 1;
      const shown = await page
        .locator('[data-testid="tab-pods"][aria-selected="true"]')
        .waitFor({ timeout: 10_000 })
        .then(() => true)
        .catch(() => false);
      if (shown) {
        tabMs = performance.now() - began;
        break;
      }
      if (clicks >= 30) throw new Error('the Pods tab never opened');
    }
    await page.waitForFunction(ROWS_SHOWN, NAMESPACE, { polling: 'raf', timeout: 600_000 });
    const rowsMs = performance.now() - began;
    const pods = await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().pods.size);
    const askedAt = await page.evaluate(() => {
      const rpc = performance
        .getEntriesByType('resource')
        .filter((e): e is PerformanceResourceTiming => e.name.endsWith('/api/rpc'));
      return rpc.reduce((a, b) => (b.encodedBodySize > a.encodedBodySize ? b : a)).startTime;
    });
    await page.close();
    return { clicks, tabMs, rowsMs, askedMs: askedAt - pageBegan, pods };
  } finally {
    await cold.close();
    removeProfile(cold.profile);
  }
}

it('measures the Pods view on every pod of the cluster', { timeout: 900_000 }, async () => {
  // First, as at the desktop program's start: a new engine, and the page
  // opened with it, while the engine's own start-up reads are out.
  await bridge!.stop();
  bridge = await startBridge([cluster!.env.LUMAVANE_KUBECONFIG_ADMIN!]);
  const cold = await coldClick();
  const coldEngineMs = await engineAloneMs(bridge!.home);
  console.log(
    `cold click (as soon as "Pods" is drawn, the start-up reads out): ${cold.clicks} click(s), the Pods tab ` +
      `shown after ${cold.tabMs.toFixed(0)} ms, its rows after ${cold.rowsMs.toFixed(0)} ms (${cold.pods} pods; ` +
      `the page asked for "pods.list" ${cold.askedMs.toFixed(0)} ms after the click, ` +
      `${(cold.rowsMs - cold.askedMs).toFixed(0)} ms before the rows); ` +
      `the engine's own "pods.list" ${coldEngineMs.toFixed(0)} ms: ${(cold.rowsMs / coldEngineMs).toFixed(2)} times ` +
      `(target <= 1.5)`,
  );

  const page = await browser!.context.newPage();
  const cdp = await browser!.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.addInitScript(() => performance.setResourceTimingBufferSize(100_000));
  // LUMAVANE_BENCH_TRACE names a file for a trace of the load up to the first rows.
  const traceFile = process.env.LUMAVANE_BENCH_TRACE;
  const stopTrace = traceFile ? await startTrace(cdp) : undefined;
  await page.goto(origin);
  // The view opens as soon as there is a context, the moment the page asks
  // for the pods, as a user who opens it right away: waiting for the overview
  // first would count that wait as the view's.
  await page.waitForFunction(() => window.__lumavaneE2E?.clusterStore.getState().currentContext, undefined, {
    polling: 'raf',
    timeout: 60_000,
  });
  await page.getByTestId('nav-item-pods').waitFor();
  expect(await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().currentNamespace)).toBe('all');

  // From the click to the frame after the first rows are in the page.
  const firstRows = await page.evaluate(
    (namespace) =>
      new Promise<{ ms: number; at: number; loaded: number }>((resolve) => {
        // As ROWS_SHOWN (a page function cannot take another one along).
        const shown = () =>
          document.querySelector(`[data-testid="list-row"][data-row-key^="${namespace}/"]`) !== null &&
          document.querySelector('[data-testid="table-skeleton-row"]') === null;
        const began = performance.now();
        const look = () => {
          if (shown()) {
            const loaded = window.__lumavaneE2E!.clusterStore.getState().pods.size;
            requestAnimationFrame(() =>
              setTimeout(() => {
                // Marks the trace, if one is taken.
                performance.mark('first rows painted');
                const at = performance.now();
                resolve({ ms: at - began, at, loaded });
              }),
            );
          } else {
            requestAnimationFrame(look);
          }
        };
        document.querySelector<HTMLElement>('[data-testid="nav-item-pods"]')!.click();
        requestAnimationFrame(look);
      }),
    NAMESPACE,
  );
  // Selecting the context already asked for the pods, so the click finds
  // them on their way: the reply of "pods.list" is the page's largest, and
  // the time from its request to the first rows is the fair figure against
  // the engine's own.
  const { sinceRequestMs, sinceReplyMs } = await page.evaluate((rowsAt) => {
    const rpc = performance
      .getEntriesByType('resource')
      .filter((e): e is PerformanceResourceTiming => e.name.endsWith('/api/rpc'));
    const podsList = rpc.reduce((a, b) => (b.encodedBodySize > a.encodedBodySize ? b : a));
    return { sinceRequestMs: rowsAt - podsList.startTime, sinceReplyMs: rowsAt - podsList.responseEnd };
  }, firstRows.at);
  if (stopTrace) writeFileSync(traceFile!, await stopTrace());

  const entry = await page.getByTestId('nav-item-pods').boundingBox();
  if (entry) {
    // The desktop program's window has the same size: its benchmark clicks here.
    console.log(
      `LUMAVANE_PODS_ENTRY=${Math.round(entry.x + entry.width / 2)},${Math.round(entry.y + entry.height / 2)}`,
    );
  }
  const shown = await page.getByTestId('list-footer').textContent();
  const engineMs = await engineAloneMs(bridge!.home);
  console.log(
    `first rows painted ${firstRows.ms.toFixed(0)} ms after opening the view (${firstRows.loaded} pods loaded), ` +
      `${sinceRequestMs.toFixed(0)} ms after the page asked for "pods.list" and ${sinceReplyMs.toFixed(0)} ms after its reply ended (${shown?.trim()}); ` +
      `the engine's own "pods.list" ${engineMs.toFixed(0)} ms: ${(sinceRequestMs / engineMs).toFixed(2)} times (target <= 1.5)`,
  );

  console.log('showing "All" rows');
  const all = performance.now();
  await page.getByRole('group', { name: 'Rows per page' }).getByRole('button', { name: 'All' }).click();
  await page.getByTestId('list-row').first().waitFor();
  const rendered = await page.getByTestId('list-row').count();
  console.log(`"All" rows: ${rendered} rows in the page after ${(performance.now() - all).toFixed(0)} ms`);
  expect(rendered).toBeLessThan(200);

  // LUMAVANE_BENCH_PROFILE names a file for the scroll's CPU profile (DevTools' .cpuprofile);
  // the scroll with changes goes beside it, "-changes" added to the name.
  const profile = process.env.LUMAVANE_BENCH_PROFILE;
  const changesProfile = profile?.replace(/(\.cpuprofile)?$/, '-changes$1');
  if (profile) await cdp.send('Profiler.enable').then(() => cdp.send('Profiler.start'));
  describeFrames('scrolling', await measureFrames(page, cdp, () => scrollFor(page, SCROLL_MS)));
  if (profile) writeFileSync(profile, JSON.stringify((await cdp.send('Profiler.stop')).profile));

  const names = await page
    .getByTestId('list-row')
    .evaluateAll((rows) => rows.map((r) => r.getAttribute('data-row-key') ?? ''));
  const podNames = names.map((key) => key.split('/').at(-1)!).filter((name) => name.startsWith('bench-'));
  expect(podNames.length).toBeGreaterThan(0);
  // Counts the store's pod values, one per batch the page applied.
  await page.evaluate(() => {
    const w = window as unknown as { __podBatches: number };
    w.__podBatches = 0;
    window.__lumavaneE2E!.clusterStore.subscribe((state, before) => {
      if (state.pods !== before.pods) w.__podBatches += 1;
    });
  });
  let changes = 0;
  if (changesProfile) await cdp.send('Profiler.start');
  describeFrames(
    `scrolling while ${CHANGES_PER_SECOND} pods change a second`,
    await measureFrames(page, cdp, async () => {
      const changing = changePods(cluster!.env, podNames, SCROLL_MS);
      await scrollFor(page, SCROLL_MS);
      changes = await changing;
    }),
  );
  if (changesProfile) writeFileSync(changesProfile, JSON.stringify((await cdp.send('Profiler.stop')).profile));
  const batches = await page.evaluate(() => (window as unknown as { __podBatches: number }).__podBatches);
  console.log(`pod changes sent: ${changes}; batches of changes the page applied: ${batches}`);
  await page.close();
});
