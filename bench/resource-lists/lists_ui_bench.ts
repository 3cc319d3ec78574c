// The Services view on 10,000 services and the ConfigMaps view on 20,000
// config maps, in chromium through the development bridge and the real
// engine: time from opening the screen to its first rows, and the frame time
// while the whole list ("Rows: All") scrolls. A benchmark, not a test.
//
//   testing/cluster/up /tmp/bench.env
//   cd apps/desktop && NEXT_PUBLIC_LUMAVANE_E2E=1 npm run build  # writes out-e2e
//   LUMAVANE_CLUSTER_ENV=/tmp/bench.env LUMAVANE_E2E_PORT=3016 npx tsx ../../bench/resource-lists/lists_ui_bench.ts \
//     [--services N] [--configmaps N] [--runs R] [--keep]
import { spawnSync } from "node:child_process";
import type { Page } from "playwright-core";
import {
  launchBrowser,
  missingPieces,
  origin,
  removeProfile,
  startBridge,
  startCluster,
} from "../../apps/desktop/e2e/harness";

const FRAME_TARGET_MS = 16.7;
const NAMESPACE = "lumavane-bench-lists";
const BATCH = 500;

function option(name: string, fallback: number): number {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const services = option("services", 10_000);
const configMaps = option("configmaps", 20_000);
const runs = option("runs", 3);
const keep = process.argv.includes("--keep");

let kubeconfig = "";
function kubectl(input: string, ...args: string[]): string {
  const run = spawnSync("kubectl", ["--kubeconfig", kubeconfig, ...args], {
    input,
    encoding: "utf8",
    timeout: 300_000,
    maxBuffer: 1 << 28,
  });
  if (run.status !== 0) throw new Error(`kubectl ${args.join(" ")}: ${run.stderr}`);
  return run.stdout;
}

const count = (resource: string) =>
  Number(
    kubectl("", "get", resource, "-n", NAMESPACE, "--no-headers", "-o", "name").split("\n").filter(Boolean).length,
  );

// Headless services need no cluster IP, so any number fits the service range.
const service = (i: number) => ({
  apiVersion: "v1",
  kind: "Service",
  metadata: { name: `svc-${i}`, namespace: NAMESPACE, labels: { app: `app-${i % 50}`, tier: "bench" } },
  spec: { clusterIP: "None", selector: { app: `app-${i % 50}` }, ports: [{ name: "http", port: 80 }] },
});
const configMap = (i: number) => ({
  apiVersion: "v1",
  kind: "ConfigMap",
  metadata: { name: `cm-${i}`, namespace: NAMESPACE, labels: { app: `app-${i % 50}` } },
  data: { mode: "bench", index: String(i), level: "info" },
});

function ensure(resource: string, wanted: number, make: (i: number) => unknown) {
  const have = count(resource);
  for (let start = have; start < wanted; start += BATCH) {
    const items = [];
    for (let i = start; i < Math.min(wanted, start + BATCH); i++) items.push(make(i));
    kubectl(JSON.stringify({ apiVersion: "v1", kind: "List", items }), "create", "-f", "-", "-o", "name");
  }
  console.log(`${resource}: ${Math.max(have, wanted)} in ${NAMESPACE}`);
}

interface Frames {
  median: number;
  p95: number;
  max: number;
  over: number;
  frames: number;
}

// Scrolls the list table one step per animation frame and returns the
// intervals between frames: "fling" crosses the whole list in `frames`
// steps (hundreds of pixels a frame), "wheel" moves 100 px a frame.
async function scrollFrames(page: Page, prefix: string, frames: number, mode: "fling" | "wheel"): Promise<Frames> {
  const intervals = await page.evaluate(
    async ({ prefix, frames, mode }) => {
      const table = document.querySelector(`[data-testid="${prefix}-list"] [data-testid="list-table"]`) as HTMLElement;
      table.scrollTop = 0;
      const step = mode === "wheel" ? 100 : (table.scrollHeight - table.clientHeight) / frames;
      const out: number[] = [];
      let last = await new Promise<number>((r) => requestAnimationFrame(r));
      for (let i = 1; i <= frames; i++) {
        table.scrollTop = step * i;
        const now = await new Promise<number>((r) => requestAnimationFrame(r));
        out.push(now - last);
        last = now;
      }
      return out;
    },
    { prefix, frames, mode },
  );
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return {
    median: at(0.5),
    p95: at(0.95),
    max: sorted[sorted.length - 1]!,
    over: intervals.filter((d) => d > FRAME_TARGET_MS * 1.5).length,
    frames: intervals.length,
  };
}

async function measure(page: Page, nav: string, prefix: string, rows: number) {
  // Leave the screen so the next opening loads it afresh.
  await page.getByTestId("nav-item-overview").click();
  await page.evaluate(() => {
    const s = window.__lumavaneE2E!.clusterStore;
    s.setState({ hasLoadedServicesOnce: false, hasLoadedConfigMapsOnce: false } as never);
  });
  const started = Date.now();
  await page.getByTestId(`nav-item-${nav}`).click();
  await page.locator(`[data-testid="${prefix}-list"] [data-testid="list-row"]`).first().waitFor({ timeout: 120_000 });
  const firstRows = Date.now() - started;
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), NAMESPACE);
  await page.getByTestId(`${prefix}-list`).getByRole("group", { name: "Rows per page" }).getByText("All").click();
  await page.waitForFunction(
    ({ prefix, rows }) =>
      document
        .querySelector(`[data-testid="${prefix}-list"] [data-testid="list-footer-scope"]`)
        ?.textContent?.includes(`of ${rows} items`),
    { prefix, rows },
    { timeout: 60_000 },
  );
  const fling = await scrollFrames(page, prefix, 600, "fling");
  const wheel = await scrollFrames(page, prefix, 300, "wheel");
  return { firstRows, fling, wheel };
}

async function main() {
  const missing = missingPieces();
  if (missing) throw new Error(missing);
  const cluster = startCluster();
  if (typeof cluster === "string") throw new Error(cluster);
  kubeconfig = cluster.env.LUMAVANE_KUBECONFIG_ADMIN!;
  spawnSync("kubectl", ["--kubeconfig", kubeconfig, "create", "namespace", NAMESPACE], { encoding: "utf8" });
  ensure("services", services, service);
  ensure("configmaps", configMaps, configMap);

  const bridge = await startBridge([kubeconfig]);
  const browser = await launchBrowser();
  let failed = false;
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.addInitScript(() => localStorage.setItem("lumavane_splash_seen", "true"));
    await page.goto(origin);
    await page.waitForFunction(
      () => window.__lumavaneE2E?.clusterStore.getState().connectionStatus === "connected",
      undefined,
      { timeout: 60_000 },
    );
    for (const [nav, prefix, rows] of [
      ["services", "services", services],
      ["configmaps", "configmaps", configMaps],
    ] as const) {
      for (let run = 1; run <= runs; run++) {
        const { firstRows, fling, wheel } = await measure(page, nav, prefix, rows);
        const text = (f: Frames) =>
          `median ${f.median.toFixed(1)} ms, p95 ${f.p95.toFixed(1)} ms, max ${f.max.toFixed(1)} ms, ` +
          `${f.over} of ${f.frames} over ${(FRAME_TARGET_MS * 1.5).toFixed(0)} ms`;
        const met = (f: Frames) => f.median <= FRAME_TARGET_MS * 1.1;
        failed ||= !met(fling) || !met(wheel);
        console.log(
          `${nav} (${rows} rows) run ${run}: first rows ${firstRows} ms; ` +
            `fling: ${text(fling)} (${met(fling) ? "met" : "missed"}); wheel: ${text(wheel)} (${met(wheel) ? "met" : "missed"}); ` +
            `target ${FRAME_TARGET_MS} ms per frame`,
        );
      }
    }
  } finally {
    await browser.close();
    removeProfile(browser.profile);
    await bridge.stop();
    if (!keep) kubectl("", "delete", "namespace", NAMESPACE, "--wait=false");
    cluster.stop();
  }
  process.exitCode = failed ? 1 : 0;
}

void main();
