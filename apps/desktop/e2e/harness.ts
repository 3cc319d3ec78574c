// What the browser tests need: the development bridge with a real engine behind
// it, Debian's chromium with a fresh profile, and the local test cluster.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync, mkdtempSync, mkdirSync, copyFileSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type {} from '@/lib/e2e/e2e-hooks';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { kubectlPatiently } from './patient-kubectl';
import { patience } from './patience';

const here = path.dirname(new URL(import.meta.url).pathname);
export const appDir = path.resolve(here, '..');
export const repoDir = path.resolve(appDir, '..', '..');

// Several checkouts on one machine run their browser tests side by side on
// ports of their own, and so do the workers of one run: each worker takes the
// port after the one before it.
const firstPort = Number(process.env.LUMAVANE_E2E_PORT ?? 3005);
export const BRIDGE_PORT = firstPort + Number(process.env.VITEST_POOL_ID ?? 1) - 1;
export const origin = `http://127.0.0.1:${BRIDGE_PORT}`;

function firstExisting(candidates: Array<string | undefined>): string | undefined {
  return candidates.find((c): c is string => !!c && existsSync(c));
}

export const bridgeBinary = firstExisting([
  process.env.LUMAVANE_DEV_BRIDGE,
  path.join(repoDir, 'build', 'apps', 'desktop', 'bridge', 'lumavane-dev-bridge'),
]);
export const engineBinary = firstExisting([
  process.env.LUMAVANE_ENGINE_BIN,
  path.join(repoDir, 'engine', 'bin', 'lumavane-engine'),
  path.join(repoDir, 'build', 'engine', 'cmd', 'lumavane-engine', 'lumavane-engine'),
]);
export const exportDir = process.env.LUMAVANE_E2E_EXPORT ?? path.join(appDir, 'out-e2e');

export function missingPieces(): string | undefined {
  if (!bridgeBinary) return 'the development bridge is not built (set LUMAVANE_DEV_BRIDGE)';
  if (!engineBinary) return 'the engine is not built (set LUMAVANE_ENGINE_BIN)';
  if (!existsSync(path.join(exportDir, 'index.html'))) return `no end-to-end export at ${exportDir}`;
  if (!existsSync('/usr/bin/chromium')) return 'Debian chromium is not installed';
  return undefined;
}

export interface Bridge {
  process: ChildProcess;
  home: string;
  log: () => string;
  // The engine process the bridge's supervisor is running now.
  enginePid: () => number | undefined;
  stop: () => Promise<void>;
}

// Where the engine's data directory keeps the i-th kubeconfig given to startBridge.
export const storedKubeconfig = (home: string, i = 0) => path.join(home, '.lumavane', 'clusters', `e2e-${i}.yaml`);

// Starts the bridge with a home directory of its own, so the engine's data
// directory holds exactly the given kubeconfig files; `environment` is added
// to what the engine sees (KUBECONFIG is unset otherwise).
export async function startBridge(
  kubeconfigs: string[] = [],
  environment: Record<string, string> = {},
): Promise<Bridge> {
  const home = mkdtempSync(path.join(tmpdir(), 'lumavane-e2e-home-'));
  mkdirSync(path.dirname(storedKubeconfig(home)), { recursive: true, mode: 0o700 });
  kubeconfigs.forEach((file, i) => copyFileSync(file, storedKubeconfig(home, i)));

  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
  delete env.KUBECONFIG;
  Object.assign(env, environment);
  const child = spawn(bridgeBinary!, ['--root', exportDir, '--engine', engineBinary!, '--port', String(BRIDGE_PORT)], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let output = '';
  child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()));

  await new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the bridge did not start:\n${output}`)), patience);
    const check = () => {
      if (output.includes('serving ')) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stderr!.on('data', check);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the bridge ended with ${code}:\n${output}`));
    });
  });

  const enginePid = () => {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        if (Number(fields[1]) === child.pid && stat.includes('(lumavane-engin')) return Number(entry);
      } catch {
        // the process ended while we looked
      }
    }
    return undefined;
  };

  const stop = async () => {
    if (child.exitCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    }
    rmSync(home, { recursive: true, force: true });
  };
  return { process: child, home, log: () => output, enginePid, stop };
}

// A call straight to the bridge, without a page.
export async function bridgeRpc(
  method: string,
  params: unknown = null,
): Promise<{ result?: unknown; error?: { code?: unknown; message?: string } }> {
  const response = await fetch(`${origin}/api/rpc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ method, params }),
  });
  return (await response.json()) as { result?: unknown; error?: { code?: unknown; message?: string } };
}

// Skips the running test and says why in the output.
export function skipBecause(
  ctx: { skip: (condition: boolean, note?: string) => void; task: { name: string } },
  condition: boolean,
  reason: string,
) {
  if (condition) console.log(`skipped "${ctx.task.name}": ${reason}`);
  ctx.skip(condition, reason);
}

export async function engineLacks(method: string): Promise<boolean> {
  const answer = await bridgeRpc(method, {});
  return answer.error?.code === -32601;
}

const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Browser {
  context: BrowserContext;
  profile: string;
  close: () => Promise<void>;
}

// Chromium with the given profile folder, or a fresh one, whose waits take the
// suite's patience. The bridge's engine admits its pages to the streams on
// whatever port it serves.
export async function launchBrowser(
  profile = mkdtempSync(path.join(tmpdir(), 'lumavane-e2e-profile-')),
): Promise<Browser> {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    viewport: { width: 1280, height: 800 },
  });
  context.setDefaultTimeout(patience);
  return { context, profile, close: () => context.close() };
}

export function removeProfile(profile: string) {
  rmSync(profile, { recursive: true, force: true });
}

// The local test cluster: the one named by LUMAVANE_CLUSTER_ENV, or one started
// here for these tests. Resolves to its keys, or to the reason it is missing.
// `own` always starts one: for a file whose checks take in the whole cluster,
// which the files running beside it would change under it.
export interface Cluster {
  env: Record<string, string>;
  stop: () => void;
}

function readEnvFile(file: string): Record<string, string> {
  const env: Record<string, string> = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = /^\s*(?:export\s+)?([A-Z0-9_]+)=(.*)$/.exec(line);
    if (!m) continue;
    // Shell-style values: 'single-quoted', with '\'' standing for a quote.
    const value = m[2]!;
    env[m[1]!] = value.startsWith("'") && value.endsWith("'") ? value.slice(1, -1).replaceAll("'\\''", "'") : value;
  }
  return env;
}

export function startCluster({ own = false } = {}): Cluster | string {
  const given = process.env.LUMAVANE_CLUSTER_ENV;
  if (given && existsSync(given) && !own) {
    const env = readEnvFile(given);
    return env.LUMAVANE_CLUSTER_UNAVAILABLE
      ? `the test cluster is unavailable: ${env.LUMAVANE_CLUSTER_UNAVAILABLE}`
      : { env, stop: () => {} };
  }
  const up = path.join(repoDir, 'testing', 'cluster', 'up');
  const down = path.join(repoDir, 'testing', 'cluster', 'down');
  if (!existsSync(up)) return 'testing/cluster/up does not exist';
  const dir = mkdtempSync(path.join(tmpdir(), 'lumavane-e2e-cluster-'));
  const file = path.join(dir, 'cluster.env');
  const run = spawnSync(up, [file], { stdio: 'inherit', timeout: 3 * patience });
  if (run.status !== 0 || !existsSync(file)) return `testing/cluster/up failed (${run.status ?? run.signal})`;
  const env = readEnvFile(file);
  const stop = () => {
    spawnSync(down, [file], { stdio: 'inherit', timeout: patience });
    rmSync(dir, { recursive: true, force: true });
  };
  if (env.LUMAVANE_CLUSTER_UNAVAILABLE) {
    stop();
    return `the test cluster is unavailable: ${env.LUMAVANE_CLUSTER_UNAVAILABLE}`;
  }
  return { env, stop };
}

// kubectl as the cluster's admin, patient with a slow server; throws with
// its error output when it fails.
export function kubectlAs(cluster: Cluster, leading: readonly string[] = []) {
  return (input: string, ...args: string[]): string => {
    const run = kubectlPatiently(['--kubeconfig', cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, ...leading, ...args], {
      input,
      // Past the longest wait a call asks kubectl for (a minute).
      timeout: 2 * patience,
    });
    // A create run again after a time-out may find what its first run made.
    const madeBefore = run.attempts > 1 && args[0] === 'create' && run.stderr.includes('(AlreadyExists)');
    if (run.status !== 0 && !madeBefore) throw new Error(`kubectl ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
  };
}

// The engine methods the page calls from now on, in order, as the bridge receives them.
export function recordRpcMethods(page: Page): string[] {
  const methods: string[] = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/api/rpc') || request.method() !== 'POST') return;
    try {
      methods.push((JSON.parse(request.postData() ?? '{}') as { method?: string }).method ?? '');
    } catch {
      // not a call
    }
  });
  return methods;
}

// Toasts stack up from the middle of the bottom edge and pause while the
// pointer rests on them, so a click aimed below one would wait forever: park
// the pointer and let them expire.
export async function waitForToastsToClear(page: Page): Promise<void> {
  await page.mouse.move(0, 0);
  await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached' });
}

// Pictures of the page in both themes, when LUMAVANE_E2E_SHOTS names a folder.
export async function themeShots(page: Page, name: string): Promise<void> {
  const shots = process.env.LUMAVANE_E2E_SHOTS;
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => {
      document.documentElement.classList.remove('dark', 'light');
      document.documentElement.classList.add(t);
    }, theme);
    // Let colour transitions finish before the picture (not a synchronisation).
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(shots, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => {
    document.documentElement.classList.remove('light');
    document.documentElement.classList.add('dark');
  });
}

// A loopback port nobody listens on: taken, then let go.
export async function closedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as { port: number };
  await new Promise((done) => server.close(done));
  return port;
}
