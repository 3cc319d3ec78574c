// Clicks and copied commands land where the user aims: chromium through the
// bridge against the real engine and the local cluster. A tick moves no row;
// every kubectl command offered for copying names the context shown and the
// file the engine reads it from, and pasted into a shell whose own kubeconfig
// points elsewhere it reaches that context, as that context's user; port
// forwards name their context after a switch; Enter applies the single-field
// dialogs.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { closedPort, storedKubeconfig } from './harness';
import { patience } from './patience';
import { podManifest } from './stream-fixture';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { kubectlPatiently } from './patient-kubectl';

const namespace = `aim-e2e-${process.pid}`;
const emptyNamespace = `${namespace}-empty`;
const kube = clusterPerFile({ namespaces: [namespace, emptyNamespace], scratch: 'aim', setUp: createObjects });
const { kubectl, scratch } = kube;
const pods = ['p0', 'p1', 'p2', 'p3', 'p4', 'p5'];
const deployments = ['d0', 'd1', 'd2'];
// The contexts of LUMAVANE_KUBECONFIG_ALL.
const contexts = ['lumavane-admin', 'lumavane-restricted', 'lumavane-token', 'lumavane-exec'];

// The shell a user pastes into: a home without a kubeconfig, and KUBECONFIG
// naming a file whose contexts carry the same names but lead to a port where
// nothing listens. A command reaches the cluster only by its own flags.
const shellHome = path.join(scratch, 'home');
const decoy = path.join(scratch, 'decoy.kubeconfig');
const shellEnv = () => ({ ...process.env, HOME: shellHome, KUBECONFIG: decoy });

const deployment = (name: string) => ({
  apiVersion: 'apps/v1',
  kind: 'Deployment',
  metadata: { name, namespace },
  spec: {
    replicas: 0,
    selector: { matchLabels: { app: name } },
    template: {
      metadata: { labels: { app: name } },
      spec: { containers: [{ name: 'app', image: 'registry.example/app:1' }] },
    },
  },
});

async function createObjects() {
  mkdirSync(shellHome, { recursive: true });
  const port = await closedPort();
  writeFileSync(
    decoy,
    JSON.stringify({
      apiVersion: 'v1',
      kind: 'Config',
      clusters: [
        { name: 'nowhere', cluster: { server: `https://127.0.0.1:${port}`, 'insecure-skip-tls-verify': true } },
      ],
      users: [{ name: 'nobody', user: { token: 'none' } }],
      contexts: contexts.map((name) => ({ name, context: { cluster: 'nowhere', user: 'nobody', namespace } })),
      'current-context': 'lumavane-admin',
    }),
    { mode: 0o600 },
  );
  const node = kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!;
  const items = [
    ...pods.map((name) => podManifest(namespace, name, node)),
    ...deployments.map(deployment),
    { apiVersion: 'v1', kind: 'Service', metadata: { name: 'api', namespace }, spec: { ports: [{ port: 80 }] } },
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  kubectl('', '-n', namespace, 'wait', '--for=condition=Ready', ...pods.map((p) => `pod/${p}`), '--timeout=60s');
}

const openWorkspace = workspacePerTest();

const row = (page: Page, name: string) => page.locator(`[data-testid="list-row"][data-row-key="${namespace}/${name}"]`);
const tick = (page: Page, name: string) =>
  row(page, name).getByRole('checkbox', { name: `Select ${namespace}/${name}` });

async function connectedTo(page: Page, context: string) {
  await expect
    .poll(() =>
      page.evaluate(() => {
        const s = window.__lumavaneE2E!.clusterStore.getState();
        return [s.currentContext, s.connectionStatus];
      }),
    )
    .toEqual([context, 'connected']);
  expect(await page.getByTestId('context-switcher-trigger').textContent()).toContain(context);
}

const showNamespace = (page: Page, ns: string) =>
  page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), ns);

const clipboard = (page: Page) => page.evaluate(() => navigator.clipboard.readText());

// What a copy button put on the clipboard: a fresh text, not the one before.
async function copied(page: Page, click: () => Promise<void>): Promise<string> {
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await click();
  await expect.poll(() => clipboard(page)).not.toBe('');
  return clipboard(page);
}

// The labels and commands of a row menu's "Quick kubectl CLI".
async function quickCli(page: Page, name: string): Promise<Array<[string, string]>> {
  await row(page, name)
    .getByRole('button', { name: `Actions for ${name}` })
    .click();
  await page.getByRole('menuitem', { name: 'Quick kubectl CLI' }).click();
  const items = page.getByRole('group', { name: 'Quick kubectl CLI' }).getByRole('menuitem');
  await items.first().waitFor();
  const found = await items.evaluateAll((buttons) =>
    buttons.map((b) => [b.textContent ?? '', b.getAttribute('title') ?? ''] as [string, string]),
  );
  await page.keyboard.press('Escape');
  await page.getByRole('menu').waitFor({ state: 'detached' });
  return found;
}

async function menuAction(page: Page, name: string, title: string) {
  await row(page, name)
    .getByRole('button', { name: `Actions for ${name}` })
    .click();
  await page.getByRole('menuitem', { name: new RegExp(`^${title}`) }).click();
}

// The words a POSIX shell makes of a pasted kubectl line, after "kubectl".
function wordsOf(line: string): string[] {
  expect(line.startsWith('kubectl ')).toBe(true);
  const run = spawnSync('sh', ['-c', `printf '%s\\0' ${line.slice('kubectl '.length)}`], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`sh could not read ${line}: ${run.stderr}`);
  return run.stdout.split('\0').slice(0, -1);
}

const flagValue = (words: string[], flag: string) => {
  const at = words.indexOf(flag);
  return at < 0 ? undefined : words[at + 1];
};

interface Run {
  status: number | null;
  out: string;
}

// Runs the words as the pasted line would run, from the shell above. What
// would change the cluster is only tried by the server (a dry run; a restart,
// which has none, restarts a Deployment of no replicas), a shell
// gets one line on its input, a followed log or rollout is read once, and a
// port forward is stopped once it listens.
async function runPasted(words: string[]): Promise<Run> {
  // The global flags come first: the verb follows them.
  const verb = words[4]!;
  let args = [...words];
  let input = '';
  if (['delete', 'scale', 'run', 'patch'].includes(verb)) args.push('--dry-run=server');
  if (verb === 'rollout' && words[5] === 'status') args.push('--watch=false');
  if (verb === 'logs') args = args.filter((w) => w !== '-f');
  if (verb === 'exec') {
    args = args.map((w) => (w === '-it' ? '-i' : w));
    input = 'echo reached-$((40+2))\n';
  }
  if (verb === 'port-forward') {
    // Any free local port, for the same remote one.
    args = args.map((w) => w.replace(/^\d+:(\d+)$/, '0:$1'));
    return forwarding([...args, '--address=127.0.0.1']);
  }
  const run = kubectlPatiently(args, { env: shellEnv(), input, timeout: 2 * patience });
  return { status: run.status, out: run.stdout + run.stderr };
}

function forwarding(args: string[]): Promise<Run> {
  return new Promise((resolve) => {
    const child = spawn('kubectl', args, { env: shellEnv() });
    let out = '';
    const timer = setTimeout(() => child.kill(), patience);
    const read = (chunk: Buffer) => {
      out += chunk.toString();
      if (out.includes('Forwarding from')) {
        clearTimeout(timer);
        child.kill();
        resolve({ status: 0, out });
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.on('exit', (status) => {
      clearTimeout(timer);
      resolve({ status: status ?? 1, out });
    });
  });
}

// Who the API server takes a command with these global flags for.
function identityOf(words: string[]): string {
  const globals = ['--context', flagValue(words, '--context')!, '--kubeconfig', flagValue(words, '--kubeconfig')!];
  const run = kubectlPatiently([...globals, 'auth', 'whoami', '-o', 'jsonpath={.status.userInfo.username}'], {
    env: shellEnv(),
  });
  if (run.status !== 0) throw new Error(`kubectl auth whoami: ${run.stderr}`);
  return run.stdout;
}

describe('clicks land on the row aimed at', () => {
  it('ticking a row moves no row, so the next click ticks the row that was under the pointer', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
      until: 'connected',
    });
    await showNamespace(page, namespace);
    for (const [tab, names, one, many] of [
      ['pods', pods, 'pod', 'pods'],
      ['deployments', deployments, 'deployment', 'deployments'],
    ] as const) {
      await page.getByTestId(`nav-item-${tab}`).click();
      for (const name of names) await row(page, name).waitFor();
      const tops = () => Promise.all(names.map(async (name) => (await row(page, name).boundingBox())!.y));
      const before = await tops();
      const second = (await tick(page, names[1]!).boundingBox())!;

      await tick(page, names[0]!).click();
      await page.getByTestId('selection-bar').getByText(`1 ${one} selected`).waitFor();
      expect(await tops()).toEqual(before);
      // Where the second row's box stood before the tick.
      await page.mouse.click(second.x + second.width / 2, second.y + second.height / 2);
      await page.getByTestId('selection-bar').getByText(`2 ${many} selected`).waitFor();
      expect(await tick(page, names[1]!).isChecked()).toBe(true);
      expect(await tick(page, names[2]!).isChecked()).toBe(false);

      await page.getByTestId('selection-bar').getByRole('button', { name: 'Clear selection' }).click();
      await page.getByTestId('selection-bar').waitFor({ state: 'detached' });
      expect(await tops()).toEqual(before);
    }
  });
});

describe('copied kubectl commands reach the context shown', () => {
  it('names the context and its file in every offered command, and runs there from a shell pointed elsewhere', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ALL!],
      clipboard: true,
      until: 'connected',
    });
    const file = storedKubeconfig(bridge.home);
    await connectedTo(page, 'lumavane-admin');
    await showNamespace(page, namespace);
    const offered: Array<[string, string]> = [];

    // Pods: the row menu, a container's logs line, the inspector's quick commands and the diagnosis.
    await page.getByTestId('nav-item-pods').click();
    await row(page, 'p0').waitFor();
    for (const [label, line] of await quickCli(page, 'p0')) offered.push([`pod menu ${label}`, line]);
    await row(page, 'p0').getByRole('button', { name: 'Expand containers & sidecars' }).click();
    offered.push([
      'container logs',
      await copied(page, () =>
        page.getByRole('button', { name: 'Copy kubectl logs CLI command for this container' }).first().click(),
      ),
    ]);
    await row(page, 'p0').getByRole('button', { name: 'Collapse containers' }).click();
    await row(page, 'p0').getByText('p0', { exact: true }).click();
    const inspector = page.getByTestId('resource-inspector');
    await inspector.getByTestId('quick-command').first().waitFor();
    for (const line of await inspector.getByTestId('quick-command').allTextContents())
      offered.push(['inspector', line]);
    await inspector.getByTestId('inspector-tab-diagnose').click();
    const suggested = inspector.getByTestId('pod-diagnosis-commands').locator('code');
    await suggested.first().waitFor();
    for (const line of await suggested.allTextContents()) {
      // The cluster has no metrics server to answer "top".
      if (!wordsOf(line).includes('top')) offered.push(['diagnosis', line]);
    }
    await page.keyboard.press('Escape');
    await inspector.waitFor({ state: 'detached' });

    // An empty namespace offers a first workload.
    await showNamespace(page, emptyNamespace);
    offered.push([
      'pods empty',
      await copied(page, () => page.getByRole('button', { name: 'Copy command snippet' }).click()),
    ]);
    await showNamespace(page, namespace);

    // Deployments: the row menu and the scale and restart dialogs.
    await page.getByTestId('nav-item-deployments').click();
    await row(page, 'd0').waitFor();
    for (const [label, line] of await quickCli(page, 'd0')) offered.push([`deployment menu ${label}`, line]);
    const action = page.getByTestId('workload-action-modal');
    await menuAction(page, 'd0', 'Scale Replicas');
    await action.getByTestId('workload-replicas-input').fill('2');
    offered.push(['scale', (await action.getByTestId('workload-kubectl-command').textContent())!]);
    await action.getByRole('button', { name: 'Cancel' }).click();
    await action.waitFor({ state: 'detached' });
    // Another Deployment: a second restart within a second is refused.
    await menuAction(page, 'd1', 'Restart Rollout');
    offered.push(['restart', (await action.getByTestId('workload-kubectl-command').textContent())!]);
    await action.getByRole('button', { name: 'Cancel' }).click();
    await action.waitFor({ state: 'detached' });

    // A resource list's describe line and its guarded delete.
    await page.getByTestId('nav-item-services').click();
    await row(page, 'api').waitFor();
    offered.push([
      'service describe',
      await copied(page, () => row(page, 'api').getByRole('button', { name: 'Copy kubectl describe for api' }).click()),
    ]);
    await row(page, 'api').getByRole('button', { name: 'Delete api' }).click();
    const remove = page.getByTestId('delete-resource-modal');
    offered.push(['delete', (await remove.locator('code').textContent())!]);
    await remove.getByRole('button', { name: 'Cancel' }).click();
    await remove.waitFor({ state: 'detached' });

    expect(offered.length).toBeGreaterThan(15);
    for (const [where, line] of offered) {
      const words = wordsOf(line);
      expect({ where, context: flagValue(words, '--context'), kubeconfig: flagValue(words, '--kubeconfig') }).toEqual({
        where,
        context: 'lumavane-admin',
        kubeconfig: file,
      });
      const run = await runPasted(words);
      expect(run.status, `${where}: ${line}\n${run.out}`).toBe(0);
      if (words.includes('exec')) expect(run.out).toContain('reached-42');
    }
    expect(identityOf(wordsOf(offered[0]![1]))).toBe(kube.cluster.env.LUMAVANE_ADMIN_USER);
    // The dry runs changed nothing; the restart reached the Deployment.
    expect(kubectl('', 'get', 'service', 'api', '-n', namespace, '-o', 'name').trim()).toBe('service/api');
    expect(kubectl('', 'get', 'deployment', 'd0', '-n', namespace, '-o', 'jsonpath={.spec.replicas}')).toBe('0');
    for (const name of ['d0', 'd1'])
      expect(
        kubectl('', 'get', 'deployment', name, '-n', namespace, '-o', 'jsonpath={.spec.template.metadata.annotations}'),
      ).toContain('kubectl.kubernetes.io/restartedAt');

    // After a switch the same menu names the new context, whose user may read but not delete.
    await page.getByTestId('context-switcher-trigger').click();
    await page.locator('[data-testid="context-item"][data-context-name="lumavane-token"]').click();
    await connectedTo(page, 'lumavane-token');
    await showNamespace(page, namespace);
    await page.getByTestId('nav-item-pods').click();
    await row(page, 'p0').waitFor();
    const menu = new Map(await quickCli(page, 'p0'));
    const describe = wordsOf(menu.get('Describe Pod')!);
    const remove2 = wordsOf(menu.get('Delete Pod')!);
    expect([flagValue(describe, '--context'), flagValue(describe, '--kubeconfig')]).toEqual(['lumavane-token', file]);
    expect(identityOf(describe)).toBe(kube.cluster.env.LUMAVANE_TOKEN_USER);
    expect((await runPasted(describe)).status).toBe(0);
    const refused = await runPasted(remove2);
    expect(refused.status).not.toBe(0);
    expect(refused.out).toContain(`User "${kube.cluster.env.LUMAVANE_TOKEN_USER}" cannot delete resource "pods"`);
  });
});

describe('port forwards', () => {
  it('name the context they lead to, in the list and the status bar, after a switch', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ALL!],
      until: 'connected',
    });
    await connectedTo(page, 'lumavane-admin');
    await page.getByTestId('nav-item-portforwards').click();
    await page.getByTestId('port-forwards-view').waitFor();
    await page.getByTestId('port-forward-namespace').click();
    await page.getByLabel('Search Port forward namespace').fill(namespace);
    await page.getByRole('option', { name: namespace, exact: true }).click();
    await page.getByTestId('port-forward-target-kind').click();
    await page.getByRole('option', { name: 'Pod' }).click();
    await page.getByTestId('port-forward-target').click();
    await page.getByRole('option', { name: 'p1' }).click();
    await page.getByTestId('port-forward-remote-port').fill('8080');
    await page.getByTestId('port-forward-start').click();
    const forward = page.getByTestId('portforwards-row').filter({ hasText: 'p1' });
    await forward.waitFor();
    const local = await forward.getByText(/^127\.0\.0\.1:\d+$/).textContent();
    const port = local!.split(':')[1];
    expect(await forward.getByTestId('port-forward-context').textContent()).toBe('lumavane-admin');
    const status = page.getByTestId('status-port-forwards');
    await expect.poll(() => status.textContent()).toBe(`:${port} → p1 · lumavane-admin`);

    await page.getByTestId('context-switcher-trigger').click();
    await page.locator('[data-testid="context-item"][data-context-name="lumavane-restricted"]').click();
    await connectedTo(page, 'lumavane-restricted');
    // The forward runs on, and both places still say where it leads.
    await expect.poll(() => status.textContent()).toBe(`:${port} → p1 · lumavane-admin`);
    await page.getByTestId('nav-item-portforwards').click();
    await forward.waitFor();
    expect(await forward.getByTestId('port-forward-context').textContent()).toBe('lumavane-admin');
    await status.click();
    await page.getByTestId('port-forwards-view').waitFor();
  });
});

describe('Enter applies a single-field dialog', () => {
  it('scales with Enter in the replicas field, and deletes with Enter once the name is typed', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
      until: 'connected',
    });
    await showNamespace(page, namespace);
    await page.getByTestId('nav-item-deployments').click();
    const action = page.getByTestId('workload-action-modal');
    await row(page, 'd2').waitFor();
    await menuAction(page, 'd2', 'Scale Replicas');
    const replicas = action.getByTestId('workload-replicas-input');
    await replicas.fill('2');
    await replicas.press('Enter');
    await page.getByText('Deployment d2 scaled to 2 replicas').waitFor();
    await action.waitFor({ state: 'detached' });
    expect(kubectl('', 'get', 'deployment', 'd2', '-n', namespace, '-o', 'jsonpath={.spec.replicas}')).toBe('2');

    kubectl('', 'create', 'service', 'clusterip', 'doomed', '-n', namespace, '--tcp=80:80');
    await page.getByTestId('nav-item-services').click();
    await row(page, 'doomed').waitFor();
    await row(page, 'doomed').getByRole('button', { name: 'Delete doomed' }).click();
    const remove = page.getByTestId('delete-resource-modal');
    const name = remove.getByLabel('Type resource name to confirm deletion');
    await name.fill('doomed');
    await name.press('Enter');
    await remove.waitFor({ state: 'detached' });
    await expect
      .poll(() => kubectl('', 'get', 'service', 'doomed', '-n', namespace, '--ignore-not-found', '-o', 'name').trim())
      .toBe('');
  });
});

describe('toasts', () => {
  it("stand clear of the list footer's controls and of one another, the newest nearest the edge", async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
      clipboard: true,
      until: 'connected',
    });
    await showNamespace(page, namespace);
    await page.getByTestId('nav-item-services').click();
    await row(page, 'api').waitFor();
    const copy = row(page, 'api').getByRole('button', { name: 'Copy kubectl describe for api' });
    for (let i = 0; i < 3; i++) await copy.click();
    await page.mouse.move(0, 0);
    const toasts = page.locator('[data-sonner-toast][data-visible="true"]');
    await expect.poll(() => toasts.count()).toBe(3);
    // Each box where it settles once the stack has laid itself out.
    const boxes = async () =>
      toasts.evaluateAll((all) =>
        all
          .map((t) => ({ index: Number(t.getAttribute('data-index')), box: t.getBoundingClientRect().toJSON() }))
          .sort((a, b) => a.index - b.index),
      );
    let last = '';
    await expect
      .poll(
        async () => {
          const now = JSON.stringify(await boxes());
          const settled = now === last;
          last = now;
          return settled;
        },
        { interval: 300 },
      )
      .toBe(true);
    const shown = (await boxes()).map((t) => t.box as DOMRect);
    const apart = (a: DOMRect, b: DOMRect) =>
      a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    // Every control of the list footer and the status bar below it.
    const controls = await page
      .locator('[data-testid="list-footer-scope"] ~ * button, [data-testid="status-bar"] button')
      .evaluateAll((all) => all.map((b) => b.getBoundingClientRect().toJSON() as DOMRect));
    expect(controls.length).toBeGreaterThan(3);
    for (const [i, toast] of shown.entries()) {
      for (const control of controls) expect(apart(toast, control)).toBe(true);
      for (const other of shown.slice(i + 1)) expect(apart(toast, other)).toBe(true);
    }
    // The newest (index 0) stands lowest, nearest the bottom edge.
    expect(shown.map((b) => b.top)).toEqual([...shown.map((b) => b.top)].sort((a, b) => b - a));
    // The footer's Rows control answers a click while the toasts show.
    await page.getByRole('group', { name: 'Rows per page' }).getByRole('button', { name: '100' }).click();
    expect(
      await page
        .getByRole('group', { name: 'Rows per page' })
        .getByRole('button', { name: '100' })
        .getAttribute('aria-pressed'),
    ).toBe('true');
    expect(await toasts.count()).toBeGreaterThan(0);
  });
});
