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
          const f = e as PerformanceEntry & { renderStart: number; styleAndLayoutStart: number; scripts: Array<{ duration: number }> };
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
    w.__bench = { gaps, long, parts, samples };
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
    `frame gaps (${gaps.length} frames): median ${ms(median(gaps))}, p95 ${ms(percentile(gaps, 95))}, p99 ${ms(percentile(gaps, 99))}, max ${ms(Math.max(...gaps))}; over 16.7 ms: ${gaps.filter((g) => g > 16.7).length}`,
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
  await page.keyboard.press('Escape');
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
