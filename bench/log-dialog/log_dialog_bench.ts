// The logs dialog and the terminal in chromium through the bridge, against
// the real engine and a KWOK pod of the local cluster (a script that prints
// its figures, not a test). See README.md.
//
//   cd apps/desktop && LUMAVANE_E2E_PORT=<port> npx tsx ../../bench/log-dialog/log_dialog_bench.ts \
//     [--rate 20000] [--seconds 60] [--tail 5000] [--keys 100]
import { spawn } from "node:child_process";
import { appendFileSync, chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Page } from "playwright-core";
import { bridgeRpc, kubectlAs, missingPieces, startCluster } from "../../apps/desktop/e2e/harness";
import { criLine, openStreamPage, podManifest } from "../../apps/desktop/e2e/stream-fixture";

function option(name: string, fallback: number): number {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const RATE = option("rate", 20_000);
const SECONDS = option("seconds", 60);
const TAIL = option("tail", 5000);
const KEYS = option("keys", 100);
// Only print where the desktop half clicks and looks, then stop.
const POINTS = process.argv.includes("--points");
// Also print what runs in the long frames: the scripts each one names and
// a CPU profile of the page while the lines arrive.
const PROFILE = process.argv.includes("--profile");
// Also print the browser's own timeline (style, layout, paint) over ten
// seconds while the lines arrive.
const TRACE = process.argv.includes("--trace");

const percentile = (values: number[], p: number) => {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
};
const median = (values: number[]) => percentile(values, 50);
const ms = (v: number) => `${v.toFixed(2)} ms`;
const sleep = (t: number) => new Promise((resolve) => setTimeout(resolve, t));

// In the page: frame gaps from requestAnimationFrame, long animation frames,
// and once a second the newest shown line, the number of lines held and the heap.
async function installProbe(page: Page) {
  // tsx names the functions it compiles with a helper the page does not have.
  await page.evaluate('globalThis.__name = globalThis.__name || ((f) => f)');
  await page.evaluate(() => {
    const w = window as unknown as Record<string, unknown>;
    const gaps: number[] = [];
    const long: number[] = [];
    const parts: Array<{ script: number; render: number; layout: number }> = [];
    const scripts: Array<{ frame: number; what: string; duration: number; forced: number }> = [];
    const samples: Array<{ t: number; shown: number; held: number; heap: number }> = [];
    let last = performance.now();
    const frame = (now: number) => {
      gaps.push(now - last);
      last = now;
      if (!w.__benchStop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    try {
      new PerformanceObserver((list) =>
        list.getEntries().forEach((e) => {
          const f = e as PerformanceEntry & {
            renderStart: number;
            styleAndLayoutStart: number;
            scripts: Array<{
              duration: number;
              invoker: string;
              sourceURL: string;
              sourceFunctionName: string;
              sourceCharPosition: number;
              forcedStyleAndLayoutDuration: number;
            }>;
          };
          for (const s of f.scripts) {
            scripts.push({
              frame: long.length,
              what: `${s.invoker} ${s.sourceFunctionName || "?"} ${s.sourceURL.split("/").pop()}:${s.sourceCharPosition}`,
              duration: s.duration,
              forced: s.forcedStyleAndLayoutDuration,
            });
          }
          const end = f.startTime + f.duration;
          long.push(f.duration);
          parts.push({
            script: f.scripts.reduce((sum, s) => sum + s.duration, 0),
            render: f.renderStart ? (f.styleAndLayoutStart || end) - f.renderStart : 0,
            layout: f.styleAndLayoutStart ? end - f.styleAndLayoutStart : 0,
          });
        }),
      ).observe({
        type: "long-animation-frame",
        buffered: false,
      });
    } catch {
      // no Long Animation Frames API
    }
    const sample = () => {
      const rows = document.querySelectorAll('[data-testid="pod-logs-dialog"] [data-testid="log-line"]');
      const text = rows[rows.length - 1]?.lastElementChild?.textContent ?? "";
      const shown = Number(/bench (\d+)/.exec(text)?.[1] ?? 0);
      const count = document.querySelector('[data-testid="logs-line-count"]')?.textContent ?? "";
      const held = Number(count.replace(/[^0-9]/g, ""));
      const heap = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0;
      samples.push({ t: performance.now(), shown, held, heap });
    };
    w.__benchSample = sample;
    w.__benchTimer = setInterval(sample, 1000);
    w.__bench = { gaps, long, parts, scripts, samples };
  });
}

async function logBench(page: Page, logFile: string, namespace: string) {
  await page.evaluate(
    ([ns]) =>
      window
        .__lumavaneE2E!.clusterStore.getState()
        .openLogsModal({ name: "bench-1", namespace: ns!, container: "app" }),
    [namespace],
  );
  const dialog = page.getByTestId("pod-logs-dialog");
  await dialog.waitFor();
  await dialog.getByTestId("logs-tail-select").click();
  await page.getByRole("option", { name: `${TAIL.toLocaleString("en-US")} lines` }).click();
  await dialog.getByRole("button", { name: "Follow" }).click();
  await dialog.getByText("bench 0 ").first().waitFor({ timeout: 30_000 });
  await installProbe(page);
  const cdp = PROFILE || TRACE ? await page.context().newCDPSession(page) : undefined;
  const traced: TraceEvent[] = [];
  let traceDone: Promise<unknown> | undefined;
  if (cdp && TRACE) {
    cdp.on("Tracing.dataCollected", (e) => traced.push(...(e.value as TraceEvent[])));
    traceDone = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
    await cdp.send("Tracing.start", {
      categories: "devtools.timeline,disabled-by-default-devtools.timeline,blink,v8",
      transferMode: "ReportEvents",
    });
    setTimeout(() => void cdp.send("Tracing.end"), 10_000);
  }
  if (cdp && PROFILE) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 250 });
    await cdp.send("Profiler.start");
  }

  // Appends at the rate, in 10 ms steps, counting what has been written.
  let written = 0;
  const writtenAt: Array<{ t: number; n: number }> = [];
  const start = Date.now();
  const pad = "x".repeat(60);
  while (Date.now() - start < SECONDS * 1000) {
    const target = Math.floor(((Date.now() - start) / 1000) * RATE);
    if (target > written) {
      let chunk = "";
      for (let n = written + 1; n <= target; n++) chunk += criLine(n % 3600, `bench ${n} ${pad}`);
      appendFileSync(logFile, chunk);
      written = target;
    }
    writtenAt.push({ t: Date.now() - start, n: written });
    await sleep(10);
  }
  const stopped = Date.now();
  const profile = cdp && PROFILE ? (await cdp.send("Profiler.stop")).profile : undefined;
  if (traceDone) await traceDone;
  // The backlog drains when the newest written line is shown.
  await page.waitForFunction(
    (n) => {
      (window as unknown as { __benchSample: () => void }).__benchSample();
      const s = (window as unknown as { __bench: { samples: Array<{ shown: number }> } }).__bench.samples;
      return s[s.length - 1]!.shown >= n;
    },
    written,
    { timeout: 60_000, polling: 50 },
  );
  const drainMs = Date.now() - stopped;
  const probe = await page.evaluate(() => {
    const w = window as unknown as Record<string, unknown>;
    w.__benchStop = true;
    clearInterval(w.__benchTimer as number);
    return w.__bench as {
      gaps: number[];
      long: number[];
      parts: Array<{ script: number; render: number; layout: number }>;
      scripts: Array<{ frame: number; what: string; duration: number; forced: number }>;
      samples: Array<{ t: number; shown: number; held: number; heap: number }>;
    };
  });

  const first = probe.samples[0]!.t;
  const rows = probe.samples.map((s) => {
    const at = s.t - first;
    const w = [...writtenAt].reverse().find((x) => x.t <= at)?.n ?? 0;
    return {
      second: Math.round(at / 1000),
      backlog: Math.max(0, w - s.shown),
      held: s.held,
      heapMiB: s.heap / 2 ** 20,
    };
  });
  const gaps = probe.gaps.slice(5);
  console.log(`\nfollowed log: ${RATE} lines/s for ${SECONDS} s, tail ${TAIL} (trim at ${TAIL * 1.5})`);
  console.log(`lines written ${written}; newest shown ${drainMs} ms after the writer stopped`);
  console.log("second  backlog(lines)  held  heap(MiB)");
  for (const r of rows.filter((_, i) => i % 5 === 0 || i === rows.length - 1)) {
    console.log(
      `${String(r.second).padStart(6)}  ${String(r.backlog).padStart(14)}  ${String(r.held).padStart(4)}  ${r.heapMiB.toFixed(1).padStart(9)}`,
    );
  }
  const backlogs = rows.map((r) => r.backlog);
  console.log(
    `backlog: median ${median(backlogs)}, max ${Math.max(...backlogs)} lines (${((Math.max(...backlogs) / RATE) * 1000).toFixed(0)} ms of log)`,
  );
  console.log(`lines held: max ${Math.max(...rows.map((r) => r.held))} (bound ${TAIL * 1.5})`);
  const heaps = rows.map((r) => r.heapMiB);
  const tenth = Math.max(1, Math.floor(heaps.length / 6));
  console.log(
    `heap: ${heaps[tenth]!.toFixed(1)} MiB at ${rows[tenth]!.second} s, ${heaps[heaps.length - 1]!.toFixed(1)} MiB at the end, max ${Math.max(...heaps).toFixed(1)} MiB`,
  );
  console.log(
    `frame gaps (${gaps.length} frames): median ${ms(median(gaps))}, p95 ${ms(percentile(gaps, 95))}, p99 ${ms(percentile(gaps, 99))}, max ${ms(Math.max(...gaps))}; longer than one frame (over 20 ms): ${gaps.filter((g) => g > 20).length}`,
  );
  console.log(
    `long animation frames (> 50 ms): ${probe.long.length}${probe.long.length ? `, max ${ms(Math.max(...probe.long))}` : ""}`,
  );
  const part = (k: 'script' | 'render' | 'layout') => probe.parts.map((p) => p[k]);
  if (probe.parts.length) {
    console.log(
      `  of which (medians): scripts ${ms(median(part('script')))}, frame callbacks and observers ${ms(median(part('render')))}, style, layout and paint ${ms(median(part('layout')))}`,
    );
  }
  {
    console.log("scripts of the long animation frames (frame: duration, forced style and layout, what):");
    for (const s of probe.scripts.filter((x) => x.duration > 5)) {
      console.log(`  ${s.frame}: ${ms(s.duration)} (forced ${ms(s.forced)}) ${s.what}`);
    }
    if (profile) printProfile(profile);
    if (traced.length) printTrace(traced);
  }
  await page.keyboard.press('Escape');
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  tid: number;
  args?: Record<string, unknown>;
}

// Time per event name on the page's main thread, and the longest layouts with what they covered.
function printTrace(events: TraceEvent[]) {
  const main = events.find((e) => e.name === "thread_name" && (e.args as { name?: string })?.name === "CrRendererMain")?.tid;
  const total = new Map<string, { ms: number; count: number }>();
  const open = new Map<string, TraceEvent>();
  const layouts: Array<{ ms: number; begin: unknown; end: unknown }> = [];
  for (const e of events) {
    if (e.tid !== main) continue;
    let dur = e.dur;
    if (e.ph === "B") open.set(e.name, e);
    if (e.ph === "E" && open.has(e.name)) {
      const b = open.get(e.name)!;
      dur = e.ts - b.ts;
      if (e.name === "Layout") layouts.push({ ms: dur / 1000, begin: b.args?.beginData, end: e.args?.endData });
    }
    if (dur === undefined || (e.ph !== "X" && e.ph !== "E")) continue;
    const t = total.get(e.name) ?? { ms: 0, count: 0 };
    t.ms += dur / 1000;
    t.count += 1;
    total.set(e.name, t);
  }
  console.log("trace, main thread, 10 s: time per event (nested events counted in each):");
  for (const [name, t] of [...total.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 25)) {
    console.log(`  ${ms(t.ms).padStart(12)}  x${String(t.count).padStart(5)}  ${name}`);
  }
  console.log("longest layouts:");
  for (const l of layouts.sort((a, b) => b.ms - a.ms).slice(0, 8)) {
    console.log(`  ${ms(l.ms)} ${JSON.stringify(l.begin)} ${JSON.stringify(l.end).slice(0, 300)}`);
  }
}

interface CpuProfile {
  nodes: Array<{
    id: number;
    children?: number[];
    callFrame: { functionName: string; url: string; lineNumber: number; columnNumber: number };
  }>;
  samples: number[];
  timeDeltas: number[];
}

const LONG_TASK_MS = 30;

// Self time per function over the whole run, and the functions on the stack
// (inclusive time) in the tasks longer than LONG_TASK_MS: runs of samples
// with no idle one between them.
function printProfile(profile: CpuProfile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map<number, number>();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const nameOf = (id: number) => {
    const f = byId.get(id)!.callFrame;
    return `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
  };
  const top = (m: Map<string, number>, n: number, total: number) =>
    [...m.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, n)
      .forEach(([name, t]) => console.log(`  ${ms(t).padStart(12)} ${((t / total) * 100).toFixed(1).padStart(5)} %  ${name}`));
  const self = new Map<string, number>();
  let total = 0;
  const runs: Array<Array<{ id: number; dt: number }>> = [[]];
  profile.samples.forEach((id, i) => {
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    self.set(nameOf(id), (self.get(nameOf(id)) ?? 0) + dt);
    total += dt;
    if (byId.get(id)!.callFrame.functionName === "(idle)") runs.push([]);
    else runs[runs.length - 1]!.push({ id, dt });
  });
  console.log(`CPU profile of the page, ${ms(total)} sampled; self time:`);
  top(self, 20, total);
  const long = runs.filter((r) => r.reduce((sum, s) => sum + s.dt, 0) > LONG_TASK_MS);
  const inclusive = new Map<string, number>();
  let longTotal = 0;
  for (const run of long) {
    for (const { id, dt } of run) {
      longTotal += dt;
      const seen = new Set<string>();
      for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) seen.add(nameOf(at));
      for (const name of seen) inclusive.set(name, (inclusive.get(name) ?? 0) + dt);
    }
  }
  console.log(`${long.length} tasks over ${LONG_TASK_MS} ms (${long.map((r) => r.reduce((sum, s) => sum + s.dt, 0).toFixed(0)).join(", ")} ms); on their stacks:`);
  top(inclusive, 40, longTotal);
}

// Key to echo in the emulator, measured in the page: from the key's keydown to
// the row that shows it.
async function terminalBench(page: Page, namespace: string): Promise<number[]> {
  await page.evaluate(
    ([ns]) => window.__lumavaneE2E!.clusterStore.getState().openExecModal({ name: "bench-1", namespace: ns! }),
    [namespace],
  );
  const dialog = page.getByTestId("exec-dialog");
  await dialog.waitFor();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="terminal-status"]')?.getAttribute("data-status") === "connected",
    undefined,
    { timeout: 30_000 },
  );
  const textarea = dialog.locator(".xterm-helper-textarea");
  await textarea.focus();
  await page.keyboard.type("cat > /dev/null\n");
  await sleep(500);
  const times: number[] = [];
  for (let i = 0; i < KEYS; i++) {
    const key = String.fromCharCode(97 + (i % 26));
    const pending = page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const rows = document.querySelector('[data-testid="exec-dialog"] .xterm-rows')!;
          const area = document.querySelector('[data-testid="exec-dialog"] .xterm-helper-textarea')!;
          let t0 = 0;
          area.addEventListener("keydown", () => (t0 = performance.now()), { capture: true, once: true });
          const observer = new MutationObserver(() => {
            if (!t0) return;
            observer.disconnect();
            resolve(performance.now() - t0);
          });
          observer.observe(rows, { subtree: true, childList: true, characterData: true });
          setTimeout(() => resolve(NaN), 5000);
        }),
    );
    await sleep(20);
    await page.keyboard.type(key);
    const took = await pending;
    if (!Number.isNaN(took)) times.push(took);
    if (i % 20 === 19) await page.keyboard.press("Enter");
  }
  await page.keyboard.press("Control+C");
  await page.keyboard.press("Escape");
  return times;
}

// The same shell straight on the stream server's socket, without the interface.
async function socketBench(namespace: string): Promise<number[]> {
  if (typeof (globalThis as { WebSocket?: unknown }).WebSocket !== 'function') {
    console.log('(no WebSocket in this Node: run with NODE_OPTIONS=--experimental-websocket for the socket figure)');
    return [];
  }
  const hs = (await bridgeRpc("handshake", {})).result as { streamPort: number; streamToken: string };
  const q = new URLSearchParams({
    token: hs.streamToken,
    context: "lumavane-admin",
    namespace,
    pod: "bench-1",
    shell: "auto",
  });
  const ws = new (globalThis as unknown as { WebSocket: typeof WebSocket }).WebSocket(
    `ws://127.0.0.1:${hs.streamPort}/api/stream/exec?${q}`,
  );
  ws.binaryType = "arraybuffer";
  let received = "";
  let waiting: ((t: number) => void) | undefined;
  ws.onmessage = (m) => {
    received += typeof m.data === "string" ? m.data : new TextDecoder().decode(m.data as ArrayBuffer);
    waiting?.(performance.now());
  };
  await new Promise((resolve) => (ws.onopen = resolve));
  ws.send(JSON.stringify({ type: "resize", cols: 120, rows: 40 }));
  ws.send("cat > /dev/null\n");
  await sleep(1000);
  const times: number[] = [];
  for (let i = 0; i < KEYS; i++) {
    const key = String.fromCharCode(97 + (i % 26));
    received = "";
    const seen = new Promise<number>((resolve) => (waiting = (t) => received.includes(key) && resolve(t)));
    const t0 = performance.now();
    ws.send(key);
    times.push((await seen) - t0);
    await sleep(20);
  }
  ws.send("\x03");
  ws.close();
  return times;
}

// kubectl's own terminal, given a pseudo-terminal by script(1).
async function kubectlBench(kubeconfig: string, namespace: string): Promise<number[]> {
  const child = spawn(
    "script",
    ["-qfec", `kubectl --kubeconfig ${kubeconfig} -n ${namespace} exec -it bench-1 -- /bin/sh`, "/dev/null"],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  let received = "";
  let waiting: (() => void) | undefined;
  child.stdout.on("data", (chunk: Buffer) => {
    received += chunk.toString();
    waiting?.();
  });
  await sleep(3000);
  child.stdin.write("cat > /dev/null\n");
  await sleep(1000);
  const times: number[] = [];
  for (let i = 0; i < KEYS; i++) {
    const key = String.fromCharCode(97 + (i % 26));
    received = "";
    const t0 = performance.now();
    await new Promise<void>((resolve) => {
      waiting = () => received.includes(key) && resolve();
      child.stdin.write(key);
    });
    times.push(performance.now() - t0);
    await sleep(20);
  }
  child.stdin.write("\x03exit\n");
  child.kill();
  return times;
}

// The boxes the desktop window's benchmark clicks and watches, found by the
// same clicks in a page of the window's size (1280 x 800), printed as
// LUMAVANE_LOG_POINTS=name=x,y,w,h;...
async function desktopPoints(page: Page) {
  const boxes: string[] = [];
  const note = async (name: string, locator: ReturnType<Page["getByTestId"]>, click = true) => {
    await locator.waitFor({ timeout: 30_000 });
    const b = (await locator.boundingBox())!;
    boxes.push(`${name}=${[b.x, b.y, b.width, b.height].map(Math.round).join(",")}`);
    if (click) await locator.click();
  };
  await note("pods", page.getByTestId("nav-item-pods"));
  await note("search", page.getByTestId("list-search"));
  await page.keyboard.type("bench-1");
  const actions = page.getByRole("button", { name: "Actions for bench-1" });
  await note("actions", actions);
  await note("viewLogs", page.getByRole("menuitem", { name: "View Logs" }));
  const dialog = page.getByTestId("pod-logs-dialog");
  await note("tail", dialog.getByTestId("logs-tail-select"));
  await note("tail5000", page.getByRole("option", { name: `${TAIL.toLocaleString("en-US")} lines` }));
  await note("follow", dialog.getByRole("button", { name: "Follow" }));
  await dialog.getByText("bench 0 ").first().waitFor({ timeout: 30_000 });
  await note("logView", dialog.getByTestId("log-view"), false);
  await note("lineCount", dialog.getByTestId("logs-line-count"), false);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
  await note("actions", actions);
  await note("execShell", page.getByRole("menuitem", { name: "Exec Shell" }));
  await note("terminal", page.getByTestId("exec-dialog").locator(".xterm-screen"), false);
  await page.keyboard.press("Escape");
  console.log(`LUMAVANE_LOG_POINTS='${boxes.join(";")}'`);
}

async function main() {
  const missing = missingPieces();
  if (missing) throw new Error(missing);
  const cluster = startCluster();
  if (typeof cluster === "string") throw new Error(cluster);
  const kubectl = kubectlAs(cluster);
  const scratch = mkdtempSync(path.join(tmpdir(), "lumavane-bench-logs-"));
  chmodSync(scratch, 0o755);
  const logFile = path.join(scratch, "bench.log");
  const namespace = `bench-logs-${process.pid}`;
  writeFileSync(logFile, criLine(0, `bench 0 ready`));
  try {
    kubectl("", "create", "namespace", namespace);
    const items = [
      podManifest(namespace, "bench-1", cluster.env.LUMAVANE_CLUSTER_NODE_0!),
      {
        apiVersion: "kwok.x-k8s.io/v1alpha1",
        kind: "Logs",
        metadata: { name: "bench-1", namespace },
        spec: { logs: [{ containers: ["app"], logsFile: logFile, previousLogsFile: logFile, follow: true }] },
      },
    ];
    kubectl(JSON.stringify({ apiVersion: "v1", kind: "List", items }), "apply", "-f", "-");
    kubectl("", "-n", namespace, "wait", "--for=condition=Ready", "pod/bench-1", "--timeout=60s");
    while (!kubectl("", "-n", namespace, "logs", "bench-1").includes("bench 0")) await sleep(300);

    const session = await openStreamPage(cluster);
    try {
      if (POINTS) {
        await desktopPoints(session.page);
        return;
      }
      await logBench(session.page, logFile, namespace);
      const ui = await terminalBench(session.page, namespace);
      const socket = await socketBench(namespace);
      const direct = await kubectlBench(cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, namespace);
      console.log(`\nkeystroke echo, ${KEYS} keys, /bin/sh with a terminal:`);
      console.log(
        `  interface (xterm in chromium, stream server): median ${ms(median(ui))}, p95 ${ms(percentile(ui, 95))}`,
      );
      console.log(
        `  stream server socket, no interface:           median ${ms(median(socket))}, p95 ${ms(percentile(socket, 95))}`,
      );
      console.log(
        `  kubectl exec -it (direct exec):               median ${ms(median(direct))}, p95 ${ms(percentile(direct, 95))}`,
      );
    } finally {
      await session.close();
    }
  } finally {
    kubectl("", "delete", "namespace", namespace, "--wait=false");
    cluster.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((failure) => {
  console.error(failure);
  process.exit(1);
});
