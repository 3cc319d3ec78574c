// What covers what, and where the focus goes, in chromium through the bridge
// against the real engine and the local cluster: the context switcher's
// search at each opening, tooltips against their own menus and the window's
// edges, toasts against an open dialog's buttons, the focus after the exec
// dialog's question and after the logs dialog, and the status bar's small
// parts (no cluster yet, the access label, the bell's name under axe).
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { exportDir, themeShots } from './harness';
import { podManifest } from './stream-fixture';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const namespace = `overlays-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], setUp: createObjects });
const { kubectl } = kube;

function createObjects() {
  const now = new Date().toISOString();
  const items = [
    {
      apiVersion: 'apps/v1',
      kind: 'Deployment',
      metadata: { name: 'web', namespace },
      spec: {
        replicas: 1,
        selector: { matchLabels: { app: 'web' } },
        template: {
          metadata: { labels: { app: 'web' } },
          spec: {
            tolerations: [{ operator: 'Exists' }],
            containers: [{ name: 'app', image: 'registry.example/web:1' }],
          },
        },
      },
    },
    podManifest(namespace, 'shell-1', kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!),
    // A warning event of this file's own: the bell then holds an alert.
    {
      apiVersion: 'v1',
      kind: 'Event',
      metadata: { name: 'overlays-warning', namespace },
      involvedObject: { kind: 'Pod', name: 'shell-1', namespace },
      reason: 'BackOff',
      message: 'Back-off restarting failed container',
      type: 'Warning',
      count: 1,
      firstTimestamp: now,
      lastTimestamp: now,
      source: { component: 'overlays-e2e' },
    },
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  kubectl('', '-n', namespace, 'wait', '--for=condition=Ready', 'pod/shell-1', '--timeout=60s');
}

const openWorkspace = workspacePerTest();
const env = () => kube.cluster.env;

async function openAs(kubeconfig: string, size = { width: 1280, height: 800 }): Promise<Page> {
  const { page } = await openWorkspace({ kubeconfigs: [kubeconfig], clipboard: true, until: 'connected' });
  await page.setViewportSize(size);
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
  return page;
}

const tooltip = (page: Page, text: string) => page.locator('.tooltip-content', { hasText: text });
const currentContext = (page: Page) =>
  page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().currentContext);

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}
const rectOf = (locator: Locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
const rectsOf = (locator: Locator) =>
  locator.evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    }),
  );
const overlap = (a: Rect, b: Rect) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The rectangles once they stop moving (toasts slide in and restack).
async function settledRects(locator: Locator): Promise<Rect[]> {
  let last = '';
  let rects: Rect[] = [];
  await expect
    .poll(
      async () => {
        rects = await rectsOf(locator);
        const now = JSON.stringify(rects);
        const same = now === last && rects.length > 0;
        last = now;
        return same;
      },
      { interval: 150 },
    )
    .toBe(true);
  return rects;
}

async function insideWindow(page: Page, locator: Locator) {
  await locator.waitFor();
  const box = await rectOf(locator);
  const width = await page.evaluate(() => window.innerWidth);
  expect(box.left).toBeGreaterThanOrEqual(0);
  expect(box.right).toBeLessThanOrEqual(width);
}

describe('the context switcher', () => {
  it('starts each opening with an empty search, so the next typing finds and Enter switches', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openAs(env().LUMAVANE_KUBECONFIG_ALL!);
    expect(await currentContext(page)).toBe('lumavane-admin');
    const trigger = page.getByTestId('context-switcher-trigger');
    const search = page.getByRole('textbox', { name: 'Filter cluster contexts' });
    const items = page.getByTestId('context-item');

    await trigger.click();
    await page.keyboard.type('exec');
    await expect
      .poll(() => items.evaluateAll((els) => els.map((e) => e.dataset.contextName)))
      .toEqual(['lumavane-exec']);
    await page.keyboard.press('Escape');
    await search.waitFor({ state: 'detached' });

    await trigger.click();
    expect(await search.inputValue()).toBe('');
    await page.keyboard.type('token');
    await expect
      .poll(() => items.evaluateAll((els) => els.map((e) => e.dataset.contextName)))
      .toEqual(['lumavane-token']);
    await page.keyboard.press('Enter');
    await expect.poll(() => currentContext(page)).toBe('lumavane-token');
  });
});

describe('tooltips', () => {
  it('close when their control opens its menu, and stay inside the window', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openAs(env().LUMAVANE_KUBECONFIG_ADMIN!, { width: 1024, height: 768 });
    // Each menu's control: its tooltip shows under the pointer, and goes as a click opens the menu under it.
    const cases = [
      {
        trigger: page.getByTestId('context-switcher-trigger'),
        text: 'Active Context: lumavane-admin',
        menu: 'Available Clusters',
      },
      {
        trigger: page.getByTestId('namespace-selector-trigger'),
        text: 'Filter by Namespace',
        menu: 'Available Namespaces',
      },
    ];
    for (const { trigger, text, menu } of cases) {
      await trigger.hover();
      await tooltip(page, text).waitFor();
      await trigger.click();
      await page.getByRole('menu', { name: menu }).waitFor();
      await tooltip(page, text).waitFor({ state: 'detached' });
      // The pointer still rests on the control: the tooltip does not come back over the open menu.
      await page.mouse.move(1, 1);
      await trigger.hover();
      await expect.poll(() => tooltip(page, text).count()).toBe(0);
      await page.keyboard.press('Escape');
      await page.mouse.move(500, 400);
    }

    // Controls at the window's right edge.
    await page.getByTestId('nav-item-deployments').click();
    const actions = page
      .locator(`[data-testid="list-row"][data-row-key="${namespace}/web"]`)
      .getByRole('button', { name: 'Actions for web' });
    await actions.hover();
    await insideWindow(page, tooltip(page, 'Actions menu'));
    // Away in steps, as a hand moves: the tooltip's grace area closes it on the way.
    await page.mouse.move(600, 500, { steps: 5 });
    await page.getByTestId('notifications-bell').hover();
    await insideWindow(page, page.locator('.tooltip-content', { hasText: /active cluster alerts|All systems normal/ }));
  });
});

describe('toasts', () => {
  it('never cover the buttons of the open dialog', async (ctx) => {
    kube.skipWithout(ctx);
    // A scale the server refuses although the identity may scale: the
    // deployment is deleted while its dialog is open.
    kubectl('', 'create', 'deployment', 'going', '--image=registry.example/web:1', '--replicas=0', '-n', namespace);
    const page = await openAs(env().LUMAVANE_KUBECONFIG_ADMIN!, { width: 1024, height: 768 });
    await page.getByTestId('nav-item-deployments').click();
    const row = page.locator(`[data-testid="list-row"][data-row-key="${namespace}/going"]`);
    await row.getByRole('button', { name: 'Actions for going' }).click();
    await page.getByRole('menuitem', { name: /^Scale Replicas/ }).click();
    const dialog = page.getByTestId('workload-action-modal');
    await dialog.getByTestId('workload-replicas-input').fill('3');
    kubectl('', 'delete', 'deployment', 'going', '-n', namespace, '--wait=true');
    await dialog.getByTestId('workload-action-confirm').click();
    await page.locator('[data-sonner-toast][data-type="error"]').first().waitFor();
    await page.mouse.move(0, 0);

    const toasts = await settledRects(page.locator('[data-sonner-toast][data-visible="true"]'));
    const buttons = await rectsOf(dialog.getByRole('button'));
    expect(buttons.length).toBeGreaterThan(1);
    for (const toast of toasts) for (const button of buttons) expect(overlap(toast, button)).toBe(false);
    // What was refused stays open to be cancelled.
    await themeShots(page, 'toasts-beside-scale-dialog');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
  });
});

describe('focus after the pod dialogs', () => {
  it('the first click on the inspector terminal icon after the logs dialog closes with Escape opens the shell', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openAs(env().LUMAVANE_KUBECONFIG_ADMIN!);
    await page.waitForFunction(
      (key) => window.__lumavaneE2E!.clusterStore.getState().pods.has(key),
      `${namespace}/shell-1`,
    );
    await page.evaluate(
      (ns) =>
        window.__lumavaneE2E!.clusterStore.getState().openInspector({
          kind: 'Pod',
          name: 'shell-1',
          namespace: ns,
          status: 'Running',
          data: { name: 'shell-1', namespace: ns },
        }),
      namespace,
    );
    const inspector = page.getByTestId('resource-inspector');
    await inspector.getByRole('button', { name: 'View Real-Time Logs' }).click();
    const logs = page.getByTestId('pod-logs-dialog');
    await logs.waitFor();
    await page.keyboard.press('Escape');
    await logs.waitFor({ state: 'detached' });
    await inspector.getByRole('button', { name: 'Interactive Exec Shell' }).click();
    await page.getByTestId('exec-dialog').waitFor({ timeout: 5000 });
  });
});

describe('the status bar and the bell', () => {
  it('says there is no cluster before any exists, and the first kubeconfig dialog needs no fetch', async (ctx) => {
    kube.skipWithout(ctx);
    const scripts: string[] = [];
    const { page } = await openWorkspace({
      beforeLoad: (p) => p.on('request', (r) => r.resourceType() === 'script' && scripts.push(r.url())),
    });
    const connection = page.getByTestId('status-connection');
    await expect.poll(() => connection.textContent()).toBe('No cluster');

    // The dialog's code is fetched before it is asked for, and its opening fetches nothing.
    const chunk = dialogChunk();
    await expect.poll(() => scripts.some((url) => url.endsWith(chunk))).toBe(true);
    const before = scripts.length;
    await page.getByTestId('onboarding-browse').click();
    await page.getByTestId('kubeconfig-dialog').waitFor();
    expect(scripts.slice(before)).toEqual([]);
  });

  it('explains the access label and opens the permissions screen from it', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openAs(env().LUMAVANE_KUBECONFIG_ADMIN!);
    const access = page.getByTestId('status-access');
    await expect.poll(() => access.textContent()).toContain('ClusterAdmin');
    await access.hover();
    await tooltip(page, 'RBAC: ClusterAdmin access active').waitFor();
    await access.click();
    await page.getByTestId('permissions-view').waitFor();
  });

  it('names the bell with its shown count, so axe finds no label mismatch on the Pods screen with an alert', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openAs(env().LUMAVANE_KUBECONFIG_ADMIN!);
    await page.getByTestId('nav-item-pods').click();
    await page.locator(`[data-testid="list-row"][data-row-key="${namespace}/shell-1"]`).waitFor();
    const count = page.getByTestId('notifications-count');
    await count.waitFor();
    const shown = (await count.textContent())!;
    expect(await page.getByTestId('notifications-bell').getAttribute('aria-label')).toContain(shown);
    const result = await new AxeBuilder({ page }).analyze();
    const serious = result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    expect(serious).toEqual([]);
  });
});

// The file of the export that holds the kubeconfig dialog.
function dialogChunk(): string {
  const dir = path.join(exportDir, '_next', 'static', 'chunks');
  const name = readdirSync(dir).find(
    (f) => f.endsWith('.js') && readFileSync(path.join(dir, f), 'utf8').includes('Kubeconfig & Cluster Management'),
  );
  if (!name) throw new Error('no chunk of the export holds the kubeconfig dialog');
  return name;
}
