// What the screens say when the cluster refuses a read or cannot be read: the
// Pods and Secrets screens of a namespace the identity may not list, the bell
// of an identity that may not list events, and an overview of a cluster cut
// off after it was read. Chromium through the bridge against the real engine
// and the local cluster, each refusal compared with what kubectl says.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { patience } from './patience';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { kubectlPatiently } from './patient-kubectl';
import { relayedKubeconfig } from './relayed-kubeconfig';
import { tcpRelay } from './tcp-relay';

const kube = clusterPerFile({ scratch: 'refusals' });
const { scratch } = kube;
const openWorkspace = workspacePerTest();

// The server's words when it refuses `args` to the identity of `kubeconfig`.
function refusalOf(kubeconfig: string, ...args: string[]): string {
  const run = kubectlPatiently(['--kubeconfig', kubeconfig, ...args]);
  const found = /Error from server \(Forbidden\): (.*)/.exec(run.stderr);
  if (run.status === 0 || !found) throw new Error(`kubectl ${args.join(' ')} was not refused: ${run.stderr}`);
  return found[1]!;
}

const restricted = () => kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!;

const chooseNamespace = (page: Page, namespace: string) =>
  page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);

// A list that could not be read counts nothing: no number in its pills, its
// item count or its footer, which says it is not readable and why (kubectl's words).
async function noCounts(page: Page, refusal: string) {
  const pills = page.getByRole('group', { name: 'Status filter' }).getByRole('button');
  for (const text of await pills.allTextContents()) expect(text).not.toMatch(/\d/);
  expect(await page.getByTestId('list-item-count').count()).toBe(0);
  expect(await page.getByTestId('list-unreadable').textContent()).toContain(refusal);
  const footer = (await page.getByTestId('list-footer-scope').textContent()) ?? '';
  expect(footer).toContain('Not readable — ');
  expect(footer).toContain(refusal);
  expect(footer).not.toMatch(/Showing|\d+ items|total/);
}

describe('refused reads', () => {
  it('the Pods and Secrets screens say what may not be listed and why, never that there is nothing', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({ kubeconfigs: [restricted()], until: 'connected' });
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;

    // Pods: readable at home, refused in "default".
    await chooseNamespace(page, 'default');
    await page.getByTestId('nav-item-pods').click();
    const pods = page.getByTestId('pods-view').getByTestId('read-refusal');
    await pods.waitFor();
    expect(await pods.getAttribute('data-explanation')).toBe('forbidden');
    expect(await pods.textContent()).toContain('Not allowed to list pods in namespace default');
    expect(await pods.getByTestId('read-refusal-message').textContent()).toContain(
      refusalOf(restricted(), 'get', 'pods', '-n', 'default'),
    );
    expect(await page.getByText(/No pods/).count()).toBe(0);
    await noCounts(page, refusalOf(restricted(), 'get', 'pods', '-n', 'default'));
    await themeShots(page, 'pods-refused');

    // Secrets: refused in the identity's own namespace too.
    await chooseNamespace(page, home);
    await page.getByTestId('nav-item-secrets').click();
    const secrets = page.getByTestId('read-refusal');
    await secrets.waitFor();
    expect(await secrets.textContent()).toContain(`Not allowed to list secrets in namespace ${home}`);
    expect(await secrets.getByTestId('read-refusal-message').textContent()).toContain(
      refusalOf(restricted(), 'get', 'secrets', '-n', home),
    );
    expect(await page.getByText(/No secrets/).count()).toBe(0);
    await noCounts(page, refusalOf(restricted(), 'get', 'secrets', '-n', home));
    await themeShots(page, 'secrets-refused');
  });

  it('the overview of a namespace-scoped user shows what it may read, and the bell says it cannot see events', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({ kubeconfigs: [restricted()], until: 'connected' });
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;

    // At home: the nodes are unread, the pods are the namespace's.
    await chooseNamespace(page, home);
    await page.getByTestId('nav-item-overview').click();
    const nodes = page.getByTestId('overview-unread-nodes');
    await nodes.waitFor();
    expect(await nodes.getAttribute('data-explanation')).toBe('forbidden');
    expect(await nodes.textContent()).toContain(refusalOf(restricted(), 'get', 'nodes'));
    expect(await page.getByTestId('nodes-unread').textContent()).toContain('Not allowed to read nodes');
    expect(await page.getByTestId('error-card').count()).toBe(0);
    await themeShots(page, 'overview-scoped');

    // In a namespace whose events it may not list, the bell says so.
    await chooseNamespace(page, 'default');
    await page.getByTestId('overview-unread-events').waitFor();
    const scope = await page.getByTestId('namespace-scope-banner').textContent();
    expect(scope).toContain('pods not readable');
    expect(scope).not.toMatch(/\b0 pods\b/);
    await page.getByTestId('notifications-bell').click();
    const alert = page.getByTestId('cluster-alert-events-unread');
    await alert.waitFor();
    expect(await alert.textContent()).toContain('Cannot See Events');
    expect(await alert.textContent()).toContain(refusalOf(restricted(), 'get', 'events', '-n', 'default'));
    expect(await page.getByText('All Systems Healthy').count()).toBe(0);
    await themeShots(page, 'bell-cannot-see-events');
  });

  it('an overview of a cluster cut off after it was read says when it was read and why it is old', async (ctx) => {
    kube.skipWithout(ctx);
    const server = new URL(kube.cluster.env.LUMAVANE_CLUSTER_SERVER!);
    const relay = await tcpRelay(server.hostname, Number(server.port));
    try {
      const kubeconfig = relayedKubeconfig(kube.cluster.env, relay.port, scratch);
      const { page } = await openWorkspace({ kubeconfigs: [kubeconfig], until: 'connected' });
      await page.getByTestId('cluster-overview').waitFor();
      await expect.poll(() => page.getByTestId('node-card').count()).toBeGreaterThan(0);
      // The overview is read again every second, as the auto-refresh setting does.
      await page.evaluate(() => window.__lumavaneE2E!.clusterStore.setState({ autoRefreshInterval: 1000 }));

      relay.cut();
      const stale = page.getByTestId('overview-stale');
      await stale.waitFor({ timeout: patience });
      expect(await stale.textContent()).toMatch(/Last read at .+ — failed to list nodes: /);
      // The figures stay, from that time.
      expect(await page.getByTestId('node-card').count()).toBeGreaterThan(0);
      // The failed reads are the engine's evidence that the cluster is out of reach.
      await expect.poll(() => page.getByTestId('status-connection').textContent()).toContain('Offline');
      // No latency is shown for a cluster nothing comes back from.
      expect(await page.getByTestId('status-connection').textContent()).toBe('Offline');
      await themeShots(page, 'overview-stale');

      // Refresh during the outage is told as the failure it is, with what failed.
      await page.getByRole('button', { name: 'Refresh cluster telemetry and diagnostics' }).click();
      const failure = page.getByText(/^Failed to refresh cluster telemetry: /);
      await failure.waitFor();
      expect(await failure.first().textContent()).toMatch(/the cluster (is not answering|could not be reached)/);
      expect(await page.getByText('Telemetry refreshed!').count()).toBe(0);
      await themeShots(page, 'overview-refresh-failed');
    } finally {
      await relay.close();
    }
  });
});
