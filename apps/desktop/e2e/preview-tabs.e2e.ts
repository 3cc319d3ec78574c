// The tab bar as a screen is opened from the sidebar, in chromium through the
// bridge: a plain click shows the screen in the one preview tab, a Ctrl+click
// or middle click opens a tab of its own, and a kept or edited tab stays.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { workspacePerTest } from './workspace';

// Read only: the screens show what the cluster holds.
const kube = clusterPerFile();
const workspace = workspacePerTest();
const openWorkspace = () =>
  workspace({ kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!], until: 'connected' });
const tour = ['services', 'configmaps', 'secrets', 'deployments', 'storageclasses'];

async function tabIds(page: Page): Promise<string[]> {
  return page
    .locator('[role="tablist"] [data-tab-id]')
    .evaluateAll((els) => els.map((el) => (el as HTMLElement).dataset.tabId!));
}

async function visit(page: Page, id: string, how: { modifiers?: Array<'Control'>; button?: 'middle' } = {}) {
  await page.getByTestId(`nav-item-${id}`).click(how);
  await page.getByTestId(`tab-${id}`).and(page.locator('[aria-selected="true"]')).waitFor();
}

describe('tabs opened from the sidebar', () => {
  it('leaves one tab after a tour of five screens, each shown in its turn', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace();
    const before = await tabIds(page);
    for (const id of tour) {
      await visit(page, id);
      expect(await tabIds(page)).toEqual([...before, id]);
    }
    expect(await page.getByTestId('tab-storageclasses').getAttribute('data-preview')).toBe('');
  });

  it('opens a tab of its own on a Ctrl+click and on a middle click', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace();
    const before = await tabIds(page);
    await visit(page, 'services');
    await visit(page, 'configmaps', { modifiers: ['Control'] });
    await visit(page, 'secrets', { button: 'middle' });
    expect(await tabIds(page)).toEqual([...before, 'services', 'configmaps', 'secrets']);
    // Those asked for are kept: the next plain click takes the preview tab's place.
    await visit(page, 'deployments');
    expect(await tabIds(page)).toEqual([...before, 'deployments', 'configmaps', 'secrets']);
  });

  it('keeps a pinned tab and an edited one', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace();
    const before = await tabIds(page);
    await visit(page, 'services');
    await page.getByTestId('tab-services').click({ button: 'right' });
    await page.getByTestId('tab-context-keep').click();
    expect(await page.getByTestId('tab-services').getAttribute('data-preview')).toBeNull();
    await visit(page, 'configmaps');
    await visit(page, 'secrets');
    expect(await tabIds(page)).toEqual([...before, 'services', 'secrets']);

    // A double click keeps a tab too.
    await page.getByTestId('tab-secrets').dblclick();
    await visit(page, 'deployments');
    // Typing in its search keeps the tab that shows it.
    await page.getByTestId('list-search').fill('web');
    await visit(page, 'storageclasses');
    expect(await tabIds(page)).toEqual([...before, 'services', 'secrets', 'deployments', 'storageclasses']);
  });
});
