// What the summaries count, held against kubectl: the Overview's unhealthy
// pods and its node cards in one namespace, the figures a restricted identity
// may not read, the fleet's contexts of one cluster (also through a second
// address of its API server) and the sidebar's counts.
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { reportCrashLoop } from './crash-loop';
import { podManifest } from './stream-fixture';
import { kubectlPatiently } from './patient-kubectl';
import { relayedKubeconfig } from './relayed-kubeconfig';
import { tcpRelay } from './tcp-relay';

const execFileAsync = promisify(execFile);
const namespace = `summaries-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], scratch: 'summaries', setUp: createObjects });
const { kubectl } = kube;
const openWorkspace = workspacePerTest();

const pod = (name: string, node: string) => podManifest(namespace, name, node);

// A running pod whose only container crash-loops, as a kubelet reports it
// (the fake nodes run every pod), beside healthy ones and one service.
function createObjects() {
  const { env } = kube.cluster;
  const items = [
    pod('web', env.LUMAVANE_CLUSTER_NODE_0!),
    pod('checkout-worker', env.LUMAVANE_CLUSTER_NODE_0!),
    pod('batch', env.LUMAVANE_CLUSTER_NODE_1!),
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'web', namespace },
      spec: { selector: { app: 'web' }, ports: [{ port: 80 }] },
    },
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  kubectl('', 'wait', '-n', namespace, '--for=jsonpath={.status.phase}=Running', 'pod', '--all', '--timeout=60s');
  reportCrashLoop(kubectl, namespace, 'checkout-worker', 7);
}

interface KubePod {
  metadata: { name: string };
  spec: { nodeName?: string };
  status: { conditions?: Array<{ type: string; status: string }> };
}
const podsOfNamespace = () =>
  (JSON.parse(kubectl('', 'get', 'pods', '-n', namespace, '-o', 'json')) as { items: KubePod[] }).items;

const shots = process.env.LUMAVANE_E2E_SHOTS;
// The screen at both widths in both themes, for looking at by hand.
async function screenshots(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  for (const width of [1024, 1280]) {
    await page.setViewportSize({ width, height: 1400 });
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => {
        document.documentElement.classList.toggle('dark', t === 'dark');
        document.documentElement.classList.toggle('light', t === 'light');
      }, theme);
      // Let colour transitions finish before the picture (not a synchronisation).
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(shots, `${name}-${width}-${theme}.png`) });
    }
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

const selectNamespace = (page: Page, ns: string) =>
  page.evaluate((n) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(n), ns);

// The admin's Overview with this file's namespace selected.
async function adminOverviewOfNamespace(): Promise<Page> {
  const { page } = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    until: 'connected',
  });
  await page.getByTestId('cluster-overview').waitFor();
  await selectNamespace(page, namespace);
  return page;
}

describe('summaries in the browser', () => {
  it("lists the namespace's unhealthy pods kubectl reports not Ready, and each node's share of it", async (ctx) => {
    kube.skipWithout(ctx);
    const page = await adminOverviewOfNamespace();
    const pods = podsOfNamespace();
    const notReady = pods
      .filter((p) => !(p.status.conditions ?? []).some((c) => c.type === 'Ready' && c.status === 'True'))
      .map((p) => `${namespace}/${p.metadata.name}`);
    expect(notReady).toEqual([`${namespace}/checkout-worker`]);
    const rows = page.getByTestId('overview-unhealthy-pod');
    await expect
      .poll(async () => (await rows.evaluateAll((all) => all.map((r) => (r as HTMLElement).dataset.pod))).sort())
      .toEqual(notReady);
    expect(await rows.first().textContent()).toContain('CrashLoopBackOff');
    await expect.poll(() => page.getByTestId('tile-pods').textContent()).toContain(`${notReady.length} Unhealthy`);
    // "Running" is one count: the Overview's and the Pods screen's are kubectl's STATUS Running,
    // the crash-looping pod counted once, as unhealthy.
    const running = kubectl('', 'get', 'pods', '-n', namespace, '--no-headers')
      .split('\n')
      .filter((line) => line.trim().split(/\s+/)[2] === 'Running').length;
    expect(running).toBe(pods.length - notReady.length);
    await expect
      .poll(() => page.getByTestId('tile-pods').textContent())
      .toMatch(new RegExp(`\\b${running} Running\\b`));
    // Each node card gives the namespace's pods on the node as kubectl places them.
    const cards = page.getByTestId('node-card');
    await expect.poll(() => cards.count()).toBe(2);
    for (const node of [kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!, kube.cluster.env.LUMAVANE_CLUSTER_NODE_1!]) {
      const onNode = pods.filter((p) => p.spec.nodeName === node).length;
      const card = cards.filter({ hasText: node });
      await expect.poll(() => card.textContent()).toContain(`${onNode} pod${onNode === 1 ? '' : 's'} in ${namespace}`);
    }
    await screenshots(page, 'overview-unhealthy');
    await page.getByTestId('nav-item-pods').click();
    await expect.poll(() => page.getByTestId('pill-running').textContent()).toBe(`Running${running}`);
    await expect.poll(() => page.getByTestId('pill-failing').textContent()).toBe(`Failing${notReady.length}`);
  });

  // Neither identity may list nodes; each may list the pods of one namespace.
  it.for([
    ['restricted', 'LUMAVANE_KUBECONFIG_RESTRICTED', () => kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!],
    ['view-only', 'LUMAVANE_KUBECONFIG_VIEW', () => namespace],
  ] as const)(
    'shows the figures the %s identity may not read as not readable, never as numbers',
    async ([who, file, homeOf], ctx) => {
      kube.skipWithout(ctx);
      const restricted = kube.cluster.env[file]!;
      // kubectl answers "no" for this identity, with a non-zero exit.
      const canListNodes = kubectlPatiently(['--kubeconfig', restricted, 'auth', 'can-i', 'list', 'nodes']);
      expect(canListNodes.stdout.trim()).toBe('no');
      const { page } = await openWorkspace({ kubeconfigs: [restricted], until: 'connected' });
      await page.getByTestId('overview-unread-nodes').waitFor();
      for (const tile of ['tile-cpu', 'tile-memory', 'tile-nodes']) {
        const text = (await page.getByTestId(tile).textContent()) ?? '';
        expect(text, tile).toContain('Not readable');
        expect(text, tile).not.toMatch(/\b0 (Cores|GiB|Total)\b/);
      }
      const nodes = (await page.getByTestId('cluster-nodes-section').textContent()) ?? '';
      expect(nodes).not.toContain('0 of 0 Ready');
      expect(nodes).not.toContain('0 Nodes');
      // Its own namespace's pods it may read, as kubectl lists them; the node capacity they fill it may not.
      const home = homeOf();
      const listed = () => {
        const own = kubectlPatiently(['--kubeconfig', restricted, 'get', 'pods', '-n', home, '-o', 'name']);
        expect(own.status).toBe(0);
        return own.stdout.split('\n').filter(Boolean).length;
      };
      await selectNamespace(page, home);
      const podsTile = page.getByTestId('tile-pods');
      // The tile shows the figures of every namespace until the namespace's answer lands, and
      // other files' pods may come and go in the restricted identity's namespace: both are read
      // again until they agree.
      await expect
        .poll(async () => ((await podsTile.textContent()) ?? '').match(/^Pods— Max(\d+)· capacity not readable/)?.[1])
        .toBe(String(listed()));
      const pods = (await podsTile.textContent()) ?? '';
      expect(pods).not.toMatch(/\/ 0 \(0%\)/);
      await screenshots(page, `overview-${who}`);
    },
  );

  it('names the contexts that reach one cluster, and counts a crash-looping pod as unhealthy', async (ctx) => {
    kube.skipWithout(ctx);
    const { env } = kube.cluster;
    // Both identities reach one API server under one CA, as kubectl's own view of them says.
    const view = (file: string) =>
      JSON.parse(kubectl('', '--kubeconfig', file, 'config', 'view', '--raw', '-o', 'json')) as {
        clusters: Array<{
          cluster: { server: string; 'certificate-authority'?: string; 'certificate-authority-data'?: string };
        }>;
      };
    const ca = (c: { cluster: { 'certificate-authority'?: string; 'certificate-authority-data'?: string } }) =>
      c.cluster['certificate-authority-data'] ??
      readFileSync(c.cluster['certificate-authority']!, 'utf8').replace(/\s/g, '');
    const [admin, token] = [
      view(env.LUMAVANE_KUBECONFIG_ADMIN!).clusters[0]!,
      view(env.LUMAVANE_KUBECONFIG_TOKEN!).clusters[0]!,
    ];
    expect(admin.cluster.server).toBe(token.cluster.server);
    const sameCa =
      ca(admin) === ca(token) ||
      Buffer.from(ca(admin), 'base64').toString() === readFileSync(env.LUMAVANE_CLUSTER_CA_FILE!, 'utf8');
    expect(sameCa).toBe(true);

    const { page } = await openWorkspace({
      kubeconfigs: [env.LUMAVANE_KUBECONFIG_ADMIN!, env.LUMAVANE_KUBECONFIG_TOKEN!],
      until: 'connected',
    });
    await page.getByTestId('nav-item-fleet').click();
    const cards = page.getByTestId('fleet-cluster-card');
    await expect.poll(() => cards.count()).toBe(2);
    const names = await cards.evaluateAll((all) => all.map((c) => (c as HTMLElement).dataset.contextName!));
    for (const name of names) {
      const other = names.find((n) => n !== name)!;
      const card = cards.filter({ has: page.locator(`[data-context-name="${name}"]`) }).first();
      await expect
        .poll(() => card.getByTestId('fleet-same-cluster').textContent())
        .toContain(`Same cluster as ${other}`);
    }
    // One of the two is counted; the totals tile says the rows are one cluster.
    await page.getByText(/^1 cluster · /).waitFor();
    // The crash-looping pod of this file's namespace makes the cluster need attention.
    const adminCard = cards.filter({ has: page.locator('[data-context-name="lumavane-admin"]') }).first();
    await expect.poll(() => adminCard.getAttribute('data-status')).toBe('degraded');
    expect(await adminCard.textContent()).toMatch(/\d+ unhealthy pods?/);
    await screenshots(page, 'fleet-same-cluster');
  });

  it('knows one cluster through a second address by its kube-system UID, and by its address once that is gone', async (ctx) => {
    kube.skipWithout(ctx);
    const { env } = kube.cluster;
    const server = new URL(env.LUMAVANE_CLUSTER_SERVER!);
    const relay = await tcpRelay(server.hostname, Number(server.port));
    try {
      const relayed = relayedKubeconfig(env, relay.port, kube.scratch);
      // The oracle: the same UID through either address (kubectl of the relay
      // runs beside this process's loop, which carries the relay's bytes).
      const uid = async (file: string) =>
        (
          await execFileAsync('kubectl', [
            '--kubeconfig',
            file,
            'get',
            'namespace',
            'kube-system',
            '-o',
            'jsonpath={.metadata.uid}',
          ])
        ).stdout;
      expect(await uid(relayed)).toBe(await uid(env.LUMAVANE_KUBECONFIG_ADMIN!));
      const nodes = kubectl('', 'get', 'nodes', '-o', 'name').trim().split('\n').length;

      const { page } = await openWorkspace({
        kubeconfigs: [env.LUMAVANE_KUBECONFIG_ADMIN!, relayed],
        until: 'connected',
      });
      await page.getByTestId('nav-item-fleet').click();
      const card = (name: string) => page.locator(`[data-testid="fleet-cluster-card"][data-context-name="${name}"]`);
      await expect
        .poll(() => card('lumavane-relayed').getByTestId('fleet-same-cluster').textContent())
        .toContain('Same cluster as lumavane-admin · matched by kube-system namespace UID');
      expect(await card('lumavane-admin').getByTestId('fleet-same-cluster').textContent()).toContain(
        'matched by kube-system namespace UID',
      );
      await page.getByText(/^1 cluster · /).waitFor();
      const nodesTile = page.getByText('Nodes ready').locator('..');
      expect(await nodesTile.textContent()).toContain(`${nodes}/${nodes}`);
      await screenshots(page, 'fleet-two-addresses');

      // The relay gone: the relayed context names no cluster, so its address does, offline.
      relay.cut();
      await expect
        .poll(
          async () => {
            await page.getByTestId('fleet-refresh').click();
            return card('lumavane-relayed').getAttribute('data-status');
          },
          { timeout: 60_000, interval: 3_000 },
        )
        .toBe('offline');
      expect(await card('lumavane-relayed').getByTestId('fleet-same-cluster').textContent()).toBe(
        'Identified by server URL and CA',
      );
      // Two rows, two clusters: the tile no longer names them apart from the rows.
      await page.getByText(/^1 offline · /).waitFor();
      // Its zeros are no counts: the figures come from one of the two clusters.
      expect(await nodesTile.textContent()).toContain(`${nodes}/${nodes}`);
      expect(await nodesTile.getByTestId('fleet-total-coverage').textContent()).toBe('read from 1 of 2 clusters');
      await screenshots(page, 'fleet-address-gone');
    } finally {
      await relay.close();
    }
  });

  it("counts the selected namespace's services in the sidebar, as kubectl lists them", async (ctx) => {
    kube.skipWithout(ctx);
    const page = await adminOverviewOfNamespace();
    const services = kubectl('', 'get', 'services', '-n', namespace, '-o', 'name').trim().split('\n').filter(Boolean);
    await expect.poll(() => page.getByTestId('nav-item-services').textContent()).toBe(`Services${services.length}`);
  });
});
