// What the screens say of a cluster that stops answering with every
// connection left open (a dropped VPN, a frozen server): a relay in front of
// the API server holds its bytes, and Pods, ConfigMaps and the Overview say
// they are not current, with the rows kept, the Overview's Refresh is told as
// failed, and once the relay passes bytes again every screen is current with
// no click and shows what kubectl changed meanwhile. Chromium through the
// bridge against the real engine and the local cluster.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { relayedKubeconfig } from './relayed-kubeconfig';
import { podManifest } from './stream-fixture';
import { tcpRelay, type TcpRelay } from './tcp-relay';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const tag = `silent-e2e-${process.pid}`;
const namespaces = { pods: `${tag}-pods`, configmaps: `${tag}-configmaps`, overview: `${tag}-overview` };
const kube = clusterPerFile({ namespaces: Object.values(namespaces), scratch: 'silent', setUp });
const { kubectl } = kube;
const openWorkspace = workspacePerTest();

const apply = (item: unknown) => kubectl(JSON.stringify(item), 'apply', '-f', '-');
const pod = (namespace: string, name: string) =>
  apply(podManifest(namespace, name, kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!));
const configMap = (namespace: string, name: string) =>
  kubectl('', 'create', 'configmap', name, '--from-literal=a=b', '-n', namespace);

function setUp() {
  pod(namespaces.pods, 'before');
  configMap(namespaces.configmaps, 'before');
  pod(namespaces.overview, 'before');
}

// Each test's relay, closed after it.
let relay: TcpRelay | undefined;
afterEach(async () => {
  await relay?.close();
  relay = undefined;
});

// The admin's context through a relay of this test's own, connected, with `namespace` chosen.
async function relayedWorkspace(namespace: string): Promise<{ page: Page; relay: TcpRelay }> {
  const server = new URL(kube.cluster.env.LUMAVANE_CLUSTER_SERVER!);
  relay = await tcpRelay(server.hostname, Number(server.port));
  const kubeconfig = relayedKubeconfig(kube.cluster.env, relay.port, kube.scratch);
  const { page } = await openWorkspace({ kubeconfigs: [kubeconfig], until: 'connected' });
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
  return { page, relay };
}

// The words of a context whose server went silent: since when, and that nothing answered.
const silent = /^Not current — the cluster could not be reached since .+ \(.*no answer within \d+ s.*\); retrying$/;

// The status bar and the header chip say the context is offline, and then that it is back.
async function saysOffline(page: Page) {
  await expect.poll(() => page.getByTestId('status-connection').textContent()).toBe('Offline');
  await expect
    .poll(() => page.getByTestId('context-switcher-trigger').getAttribute('aria-label'))
    .toContain('status offline');
}
async function saysConnected(page: Page) {
  await expect.poll(() => page.getByTestId('status-connection').textContent()).toMatch(/^Connected/);
  await expect
    .poll(() => page.getByTestId('context-switcher-trigger').getAttribute('aria-label'))
    .toContain('status connected');
}

const rowKeys = (page: Page) =>
  page
    .locator('[data-testid="list-row"]')
    .evaluateAll((rows) => rows.map((row) => (row as HTMLElement).dataset.rowKey ?? '').sort());

// kubectl's objects of `kind` in `namespace`, keyed as the rows are.
const listed = (kind: string, namespace: string) =>
  kubectl('', 'get', kind, '-n', namespace, '-o', 'jsonpath={range .items[*]}{.metadata.name}{"\\n"}{end}')
    .split('\n')
    .filter(Boolean)
    .map((name) => `${namespace}/${name}`)
    .sort();

const screens = [
  { nav: 'pods', kind: 'pods', namespace: namespaces.pods, make: pod },
  { nav: 'configmaps', kind: 'configmaps', namespace: namespaces.configmaps, make: configMap },
];

describe('a cluster that stops answering', () => {
  it.for(screens)(
    '$nav says it is not current while the server is silent, keeps its rows, and is current again without a click',
    async (screen, ctx) => {
      kube.skipWithout(ctx);
      const { page, relay } = await relayedWorkspace(screen.namespace);
      await page.getByTestId(`nav-item-${screen.nav}`).click();
      await expect.poll(() => rowKeys(page)).toEqual(listed(screen.kind, screen.namespace));
      const seen = await rowKeys(page);

      relay.hold();
      await expect.poll(() => page.getByTestId('list-not-current').textContent()).toMatch(silent);
      expect(await page.getByTestId('list-footer-not-current').textContent()).toMatch(silent);
      await saysOffline(page);
      // The rows stay as last seen.
      expect(await rowKeys(page)).toEqual(seen);
      // A change the page cannot hear of while the server is silent to it.
      screen.make(screen.namespace, 'during-hold');
      await themeShots(page, `silent-${screen.nav}`);

      relay.release();
      await saysConnected(page);
      await expect.poll(() => page.getByTestId('list-not-current').count()).toBe(0);
      expect(await page.getByTestId('list-footer-not-current').count()).toBe(0);
      const now = listed(screen.kind, screen.namespace);
      expect(now).toContain(`${screen.namespace}/during-hold`);
      await expect.poll(() => rowKeys(page)).toEqual(now);
      // The watch follows again: a change after the return shows too.
      screen.make(screen.namespace, 'after-return');
      await expect.poll(() => rowKeys(page)).toEqual(listed(screen.kind, screen.namespace));
    },
  );

  it('the Overview says it is not current while the server is silent, tells its Refresh as failed, and is current again without a click', async (ctx) => {
    kube.skipWithout(ctx);
    const namespace = namespaces.overview;
    const { page, relay } = await relayedWorkspace(namespace);
    await page.getByTestId('cluster-overview').waitFor();
    const tile = page.getByTestId('tile-pods');
    // kubectl's STATUS Running, as the tile counts it.
    const running = () =>
      kubectl('', 'get', 'pods', '-n', namespace, '--no-headers')
        .split('\n')
        .filter((line) => line.trim().split(/\s+/)[2] === 'Running').length;
    // The tile's text runs on into its link's ("1 RunningView").
    const runningText = (n: number) => new RegExp(`(?<!\\d)${n} Running`);
    await expect.poll(running).toBe(1);
    await expect.poll(() => tile.textContent()).toMatch(runningText(1));

    relay.hold();
    const banner = page.getByTestId('overview-not-current');
    await expect.poll(() => banner.textContent()).toMatch(silent);
    const words = await banner.textContent();
    await saysOffline(page);
    expect(await page.getByTestId('overview-status-chip').textContent()).toContain('Offline');
    // The figures stay as last read.
    expect(await tile.textContent()).toMatch(runningText(1));
    await themeShots(page, 'silent-overview');

    // Refresh asks a server that answers nothing: told as the failure it is.
    await page.getByRole('button', { name: 'Refresh cluster telemetry and diagnostics' }).click();
    await page
      .getByText(/^Failed to refresh cluster telemetry: /)
      .first()
      .waitFor();
    expect(await page.getByText('Telemetry refreshed!').count()).toBe(0);
    // The outage is still dated from the silence, not from the click.
    expect(await banner.textContent()).toBe(words);
    await themeShots(page, 'silent-overview-refresh-failed');

    pod(namespace, 'during-hold');
    await expect.poll(running).toBe(2);
    relay.release();
    await saysConnected(page);
    await expect.poll(() => banner.count()).toBe(0);
    expect(await page.getByTestId('overview-status-chip').textContent()).toContain('Active');
    await expect.poll(() => tile.textContent()).toMatch(runningText(2));
    await expect.poll(() => page.getByTestId('overview-stale').count()).toBe(0);
  });
});
