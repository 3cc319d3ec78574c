// The list tables at ordinary window widths, in chromium through the bridge
// against the local cluster: the columns that matter most stay in view without
// a sideways scroll, and a value cut short shows its full text on hover.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const namespace = `widths-e2e-${process.pid}`;
const PODS = 40;
// A selector longer than any column gives it.
const selector = Object.fromEntries(
  ['app.kubernetes.io/name', 'app.kubernetes.io/instance', 'app.kubernetes.io/component'].map((k) => [
    k,
    'width-check-frontend-service',
  ]),
);

// Sorts first, and is longer than the name column at either width.
const LONG_POD = 'wide-pod-0-with-a-name-long-enough-to-be-cut-short-at-any-ordinary-window-width';

function createObjects() {
  const names = [LONG_POD, ...Array.from({ length: PODS }, (_, i) => `wide-pod-${String(i).padStart(2, '0')}`)];
  const pods = names.map((name) => ({
    apiVersion: 'v1',
    kind: 'Pod',
    metadata: { name, namespace },
    spec: {
      tolerations: [{ operator: 'Exists' }],
      containers: [
        {
          name: 'app',
          image: 'registry.example/app:1',
          resources: { requests: { cpu: '250m', memory: '128Mi' } },
        },
      ],
    },
  }));
  const service = {
    apiVersion: 'v1',
    kind: 'Service',
    metadata: { name: 'wide-selector', namespace },
    spec: { selector, ports: [{ port: 80 }] },
  };
  const secret = {
    apiVersion: 'v1',
    kind: 'Secret',
    metadata: { name: 'wide-secret', namespace },
    stringData: { a: 'b' },
  };
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items: [...pods, service, secret] }), 'apply', '-f', '-');
}

const kube = clusterPerFile({ namespaces: [namespace], setUp: createObjects });
const { kubectl } = kube;
const openWorkspace = workspacePerTest();

async function openScreen(width: number, screen: string): Promise<Page> {
  const { page } = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    until: 'connected',
  });
  await page.setViewportSize({ width, height: width === 1024 ? 768 : 800 });
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
  await page.getByTestId(`nav-item-${screen}`).click();
  return page;
}

// Where the table's scroller, a header and a row's cell stand.
async function layout(page: Page, header: string) {
  return page.evaluate((name) => {
    const scroller = document.querySelector<HTMLElement>('[data-testid="list-table"]')!;
    const box = scroller.getBoundingClientRect();
    const th = [...scroller.querySelectorAll('thead th')].find((el) => el.textContent?.trim().toLowerCase() === name);
    const at = th?.getBoundingClientRect();
    return {
      scrolls: scroller.scrollWidth > scroller.clientWidth,
      inView: at ? at.left >= box.left && at.right <= box.right + 0.5 : false,
    };
  }, header);
}

describe('list tables at ordinary widths', () => {
  it.for([1024, 1280])(
    'shows the pods status and row actions at %i px without a sideways scroll',
    async (width, ctx) => {
      kube.skipWithout(ctx);
      const page = await openScreen(width, 'pods');
      const first = page.locator(`[data-testid="list-row"][data-row-key="${namespace}/wide-pod-00"]`);
      await first.waitFor();
      expect((await layout(page, 'status')).inView).toBe(true);
      expect((await layout(page, 'status')).scrolls).toBe(false);
      const actions = first.getByRole('button', { name: 'Actions for wide-pod-00' });
      expect(await actions.isVisible()).toBe(true);
      const [box, table] = await Promise.all([actions.boundingBox(), page.getByTestId('list-table').boundingBox()]);
      expect(box!.x + box!.width).toBeLessThanOrEqual(table!.x + table!.width);
      // Every value shown is whole, or carries its full text.
      const cut = await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('[data-testid="list-row"] [data-cell]')]
          .filter((cell) => cell.scrollWidth > cell.clientWidth)
          .map((cell) => cell.textContent),
      );
      expect(cut).toEqual([]);
      // A name cut short has its full text on hover.
      const long = page
        .locator(`[data-testid="list-row"][data-row-key="${namespace}/${LONG_POD}"]`)
        .getByText(LONG_POD, { exact: true });
      expect(await long.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
      expect(await long.getAttribute('title')).toBe(LONG_POD);
      await themeShots(page, `pods-${width}`);
    },
  );

  it('gives a cut service selector its full text on hover at 1024 px', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openScreen(1024, 'services');
    const row = page.locator(`[data-testid="list-row"][data-row-key="${namespace}/wide-selector"]`);
    await row.waitFor();
    expect((await layout(page, 'status')).scrolls).toBe(false);
    const cell = row.locator('[data-cell="selector"]');
    // The entry is cut short with an ellipsis, the count of the others stays in
    // view, and the title under the pointer holds every pair.
    const tip = cell.locator('[title]').first();
    const chip = tip.getByText(/=width-check-frontend-service/);
    expect(await chip.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
    expect(await chip.evaluate((el) => getComputedStyle(el).textOverflow)).toBe('ellipsis');
    expect(await tip.getByText('+2').isVisible()).toBe(true);
    const [more, box] = await Promise.all([tip.getByText('+2').boundingBox(), cell.boundingBox()]);
    expect(more!.x + more!.width).toBeLessThanOrEqual(box!.x + box!.width + 0.5);
    await chip.hover();
    const whole = await tip.getAttribute('title');
    for (const [key, value] of Object.entries(selector)) expect(whole).toContain(`${key}=${value}`);
    await themeShots(page, 'services-1024');
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(async () => (await layout(page, 'selector')).inView).toBe(true);
    expect((await layout(page, 'status')).scrolls).toBe(false);
    await themeShots(page, 'services-1280');
  });

  it('ends a refused read in the secrets footer with an ellipsis and keeps its full text', async (ctx) => {
    kube.skipWithout(ctx);
    // The view-only identity may not list secrets.
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_VIEW!],
      until: 'connected',
    });
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
    await page.getByTestId('nav-item-secrets').click();
    const notice = page.getByTestId('list-read-notice');
    await notice.waitFor();
    for (const width of [1024, 1280]) {
      await page.setViewportSize({ width, height: width === 1024 ? 768 : 800 });
      const placed = await notice.evaluate((el: HTMLElement) => {
        const scope = el.closest('[data-testid="list-footer-scope"]')!.getBoundingClientRect();
        const part = el.parentElement!;
        return {
          inside: part.getBoundingClientRect().right <= scope.right + 0.5,
          title: el.title,
          text: el.textContent,
        };
      });
      expect(placed.inside).toBe(true);
      expect(placed.title).toBe(placed.text);
      expect(placed.title).toMatch(/forbidden|cannot list/i);
      await themeShots(page, `secrets-refused-${width}`);
    }
  });

  it.for([1024, 1280])('draws the secrets list whole at %i px', async (width, ctx) => {
    kube.skipWithout(ctx);
    const page = await openScreen(width, 'secrets');
    await page.locator(`[data-testid="list-row"][data-row-key="${namespace}/wide-secret"]`).waitFor();
    expect((await layout(page, 'status')).scrolls).toBe(false);
    await themeShots(page, `secrets-${width}`);
  });
});
