// The Cluster Overview, the selectors, the sidebar and the diagnostics drawer,
// in chromium through the bridge against the real engine and the local cluster.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { podManifest } from './stream-fixture';

const namespace = `overview-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], scratch: 'overview', setUp: createObjects });
const { kubectl, scratch } = kube;

const pod = (name: string, node: string) => podManifest(namespace, name, node);

// A warning event about one of this file's pods, timed now.
const warning = (podName: string, suffix: string, reason: string, message: string, extra: object = {}) => ({
  apiVersion: 'v1',
  kind: 'Event',
  metadata: { name: `${podName}.${suffix}`, namespace },
  type: 'Warning',
  reason,
  message,
  lastTimestamp: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
  involvedObject: { kind: 'Pod', name: podName, namespace },
  ...extra,
});

function createObjects() {
  const { env } = kube.cluster;
  const items = [
    pod('web-7d9f', env.LUMAVANE_CLUSTER_NODE_0!),
    pod('worker-1', env.LUMAVANE_CLUSTER_NODE_1!),
    warning('web-7d9f', 'failed', 'FailedMount', 'MountVolume.SetUp failed for volume "config"', {
      count: 4,
      source: { component: 'kubelet' },
    }),
    // As the scheduler writes one: its reporter named, no source component.
    warning('worker-1', 'unschedulable', 'FailedScheduling', '0/2 nodes are available', {
      reportingComponent: 'default-scheduler',
      reportingInstance: 'default-scheduler-e2e',
    }),
    warning('worker-1', 'anonymous', 'Unattributed', 'nobody said who saw this'),
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
}

const openWorkspace = workspacePerTest();

// A kubeconfig whose API server nobody listens on: the diagnosis fails at the network stage.
function brokenKubeconfig(): string {
  const admin = readFileSync(kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, 'utf8');
  const file = path.join(scratch, 'broken.kubeconfig');
  writeFileSync(
    file,
    admin.replace(/server: .*/, 'server: https://127.0.0.1:9').replaceAll('lumavane-admin', 'lumavane-broken'),
  );
  return file;
}

async function openPage(kubeconfigs: string[]): Promise<Page> {
  return (await openWorkspace({ kubeconfigs })).page;
}

const state = (page: Page) =>
  page.evaluate(() => {
    const s = window.__lumavaneE2E!.clusterStore.getState();
    return { context: s.currentContext, status: s.connectionStatus, namespace: s.currentNamespace };
  });

describe('cluster overview in the browser', () => {
  it('shows real figures of the current context, its nodes and warnings', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!]);
    await page.getByTestId('cluster-overview').waitFor();
    await expect.poll(async () => page.getByTestId('node-card').count()).toBe(2);
    await expect.poll(() => page.getByTestId('tile-nodes').textContent()).toContain('/ 2 Ready');
    const card = page.getByTestId('warning-events-card');
    await card.getByText('FailedMount').first().waitFor();
    await card.getByTestId('warning-event-row').filter({ hasText: 'FailedMount' }).first().click();
    await expect
      .poll(() => page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().selectedResource))
      .toMatchObject({ kind: 'Pod', name: 'web-7d9f', namespace });

    // Each row's source is the reporter the server holds, and none where it holds none.
    const events = JSON.parse(kubectl('', 'get', 'events', '-n', namespace, '-o', 'json')) as {
      items: Array<{ reason: string; reportingComponent?: string; source?: { component?: string } }>;
    };
    for (const reason of ['FailedMount', 'FailedScheduling', 'Unattributed']) {
      const event = events.items.find((e) => e.reason === reason)!;
      const reporter = event.reportingComponent || event.source?.component || '';
      const row = card.getByTestId('warning-event-row').filter({ hasText: reason }).first();
      await row.waitFor();
      const source = row.getByTestId('warning-event-source');
      if (reporter) expect(await source.textContent()).toBe(`Source: ${reporter}`);
      else expect(await source.count()).toBe(0);
    }
    expect(events.items.find((e) => e.reason === 'FailedScheduling')?.reportingComponent).toBe('default-scheduler');
  });

  it("names the nodes the server refused by the server's class and still shows the rest", async (ctx) => {
    kube.skipWithout(ctx);
    // The restricted identity may not list nodes.
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!]);
    const nodes = page.getByTestId('overview-unread-nodes');
    await nodes.waitFor();
    expect(await nodes.getAttribute('data-explanation')).toBe('forbidden');
    expect(await nodes.textContent()).toContain('Not allowed to read nodes');
    await page.getByTestId('nodes-unread').waitFor();
    expect(await page.getByTestId('error-card').count()).toBe(0);
  });

  it('switches namespace and context from the keyboard, and navigates from the sidebar', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([
      kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!,
      kube.cluster.env.LUMAVANE_KUBECONFIG_TOKEN!,
    ]);
    await page.getByTestId('cluster-overview').waitFor();
    await expect.poll(async () => (await state(page)).status).toBe('connected');

    await page.getByTestId('namespace-selector-trigger').focus();
    await page.keyboard.press('Enter');
    await page.getByLabel('Filter namespaces').fill(namespace);
    await page.getByTestId('namespace-item').filter({ hasText: namespace }).first().click();
    await expect.poll(async () => (await state(page)).namespace).toBe(namespace);
    await page.getByTestId('namespace-scope-banner').waitFor();

    const start = (await state(page)).context;
    const other = start === 'lumavane-admin' ? 'lumavane-token' : 'lumavane-admin';
    await page.getByTestId('context-switcher-trigger').click();
    await page.getByLabel('Filter cluster contexts').fill(other);
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await state(page)).context).toBe(other);
    await expect.poll(async () => (await state(page)).status).toBe('connected');

    await page.getByTestId('nav-item-deployments').click();
    await expect
      .poll(() => page.getByRole('tab', { name: 'Deployments tab' }).getAttribute('aria-selected'))
      .toBe('true');
    await page.getByTestId('nav-item-settings').click();
    await page.getByTestId('nav-back').click();
    await expect
      .poll(() => page.getByRole('tab', { name: 'Deployments tab' }).getAttribute('aria-selected'))
      .toBe('true');
  });

  it('walks the four diagnosis stages of a healthy and of a broken context', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, brokenKubeconfig()]);
    await page.getByTestId('cluster-overview').waitFor();
    if ((await state(page)).context !== 'lumavane-admin') {
      await page.getByTestId('context-switcher-trigger').click();
      await page.getByTestId('context-item').filter({ hasText: 'lumavane-admin' }).first().click();
    }
    await expect.poll(async () => (await state(page)).status).toBe('connected');
    await page.getByLabel('Open Connection & Security Diagnostics').click();
    const drawer = page.getByTestId('diagnostics-drawer');
    await drawer.getByText('Cluster API Connected & Authenticated').waitFor();
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });

    await page.getByTestId('context-switcher-trigger').click();
    await page.getByTestId('context-item').filter({ hasText: 'lumavane-broken' }).first().click();
    await expect.poll(async () => (await state(page)).status).toBe('offline');
    // Offline, the overview gives way to the connection panel; the engine stopped at the first stage.
    await page.getByText('Cannot Connect to lumavane-broken').waitFor();
    await expect
      .poll(() =>
        page.evaluate(() => {
          const d = window.__lumavaneE2E!.clusterStore.getState().diagnosticResult;
          return d ? Object.keys(d.stages) : null;
        }),
      )
      .toEqual(['network']);
  });
});
