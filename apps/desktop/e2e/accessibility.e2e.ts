// Accessibility in chromium through the bridge against the real engine and
// a local cluster of its own: axe-core in the dark theme (the light theme is
// accessibility-light.e2e.ts, so the two walks run side by side); then the
// list screens, the drift rows, the tab menu and the select control driven
// from the keyboard alone.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  axeWalk,
  closeDialog,
  namespace,
  needCluster,
  openApp,
  throughPalette,
  withAccessibilityCluster,
} from './accessibility-fixture';
import type {} from '@/lib/e2e/e2e-hooks';

const { scratch } = withAccessibilityCluster();

describe('accessibility', () => {
  it(
    'axe finds nothing serious on any screen, the inspector or a dialog in the dark theme',
    { timeout: 600_000 },
    async (ctx) => {
      needCluster(ctx);
      await axeWalk('dark');
    },
  );
});

// Presses Tab (or Shift+Tab) until the focus is on an element matching
// `selector`; fails after `max` presses.
async function tabTo(page: Page, selector: string, { back = false, max = 60 } = {}) {
  for (let i = 0; i < max; i++) {
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${selector}`);
}

const focusedRowKey = (page: Page) =>
  page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.rowKey ?? null);
const focusedName = (page: Page) =>
  page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');

// Each list screen: its palette entry and two rows of this test's namespace, in name order.
const listScreens = [
  { label: 'Pods & Containers', tabId: 'pods', rows: ['alpha', 'bravo'], kind: 'Pod' },
  { label: 'Deployments', tabId: 'deployments', rows: ['web'], kind: 'Deployment' },
  { label: 'Services', tabId: 'services', rows: ['web'], kind: 'Service' },
  { label: 'ConfigMaps', tabId: 'configmaps', rows: ['kube-root-ca.crt', 'settings'], kind: 'ConfigMap' },
] as const;

describe('from the keyboard alone', () => {
  it('walks each list screen: a row, its inspector and back, and its menu', async (ctx) => {
    needCluster(ctx);
    const { page, browser } = await openApp('dark');
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: page.url() });
    const inspector = page.getByTestId('resource-inspector');

    for (const screen of listScreens) {
      await throughPalette(page, screen.label, screen.tabId);
      await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
      await page.locator(`[data-row-key="${namespace}/${screen.rows[0]}"]`).first().waitFor();
      // From the search box the next stops lead to the table's one stop, its first row.
      await page.getByTestId('list-search').focus();
      await tabTo(page, 'tr[data-nav-index]');
      expect(await focusedRowKey(page)).toBe(`${namespace}/${screen.rows[0]}`);
      const last = screen.rows[screen.rows.length - 1];
      if (screen.rows.length > 1) await page.keyboard.press('ArrowDown');
      expect(await focusedRowKey(page)).toBe(`${namespace}/${last}`);

      await page.keyboard.press('Enter');
      await inspector.waitFor();
      await expect.poll(() => inspector.getAttribute('aria-label')).toBe(`${screen.kind} ${last}`);
      await expect
        .poll(() => page.evaluate(() => !!document.activeElement?.closest('[data-testid="resource-inspector"]')))
        .toBe(true);
      // Tab stays inside the drawer.
      for (let i = 0; i < 12; i++) await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('[data-testid="resource-inspector"]'))).toBe(
        true,
      );
      await closeDialog(page, 'the inspector', '[data-testid="resource-inspector"]');
      await expect.poll(() => focusedRowKey(page)).toBe(`${namespace}/${last}`);

      // Shift+F10: the row menu on workload screens, the row's actions elsewhere.
      await page.keyboard.press('Shift+F10');
      if (screen.tabId === 'pods' || screen.tabId === 'deployments') {
        const menu = page.getByRole('menu', { name: `Actions for ${last}` });
        await menu.waitFor();
        await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('menuitem');
        await page.keyboard.press('Escape');
        await menu.waitFor({ state: 'detached' });
        expect(await focusedName(page)).toBe(`Actions for ${last}`);
        await page.keyboard.press('Shift+F10');
        await menu.waitFor();
        await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('menuitem');
        // The first item: View Logs for a pod, View Pods for a deployment.
        await page.keyboard.press('Enter');
        if (screen.tabId === 'pods') {
          await page.getByRole('dialog').waitFor();
          await closeDialog(page, 'pod logs');
          await expect.poll(() => focusedName(page)).toBe(`Actions for ${last}`);
        } else {
          await page.locator('[data-testid="tab-pods"][aria-selected="true"]').waitFor();
        }
      } else {
        expect(await focusedName(page)).toBe(`Copy kubectl describe for ${last}`);
        await page.keyboard.press('Enter');
        await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toContain(last);
        // The toast that says so is read out: it lands in a live region.
        await page.locator('[aria-live="polite"] [data-sonner-toast]').first().waitFor();
        // Escape goes back to the row.
        await page.keyboard.press('Escape');
        expect(await focusedRowKey(page)).toBe(`${namespace}/${last}`);
      }
    }
  });

  it('selects drift rows, opens the tab menu and chooses in a select control', async (ctx) => {
    needCluster(ctx);
    const { page } = await openApp('light');

    await throughPalette(page, 'GitOps Drift', 'gitops');
    await page.getByTestId('gitops-manual-toggle').focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('gitops-source-path').focus();
    await page.keyboard.type(path.join(scratch, 'manifests'));
    await page.keyboard.press('Enter');
    const rows = page.getByTestId('gitops-resource-row');
    await expect.poll(() => rows.count()).toBe(2);
    // The changed manifest is selected and holds the table's tab stop.
    await tabTo(page, 'tr[data-row-key]');
    const panel = page.getByTestId('gitops-diff-panel');
    await expect.poll(() => panel.textContent()).toContain('ConfigMap/settings');
    const focused = await focusedRowKey(page);
    expect(focused).toContain('/settings');
    await page.keyboard.press(focused === (await rows.nth(0).getAttribute('data-row-key')) ? 'ArrowDown' : 'ArrowUp');
    await page.keyboard.press('Enter');
    await expect.poll(() => panel.textContent()).toContain('ConfigMap/extra');

    // The tab menu of the active tab: Shift+F10, arrows, Escape back to the tab, then Close.
    await tabTo(page, '[role="tab"][aria-selected="true"]', { back: true, max: 80 });
    await page.keyboard.press('Shift+F10');
    const menu = page.getByTestId('tab-context-menu');
    await menu.waitFor();
    await expect.poll(() => focusedName(page)).toContain('Close');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.tabId)).toBe('gitops');
    await page.keyboard.press('ContextMenu');
    await menu.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('menuitem');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('tab-gitops').count()).toBe(0);
    // The focus comes back in a task after the tab is gone.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('tab');

    // The select control of the Permissions Checker as a list box.
    await throughPalette(page, 'Permissions Checker', 'permissions');
    const verb = page.getByRole('button', { name: /^Permission check verb/ });
    await verb.focus();
    await page.keyboard.press('ArrowDown');
    const listbox = page.getByRole('listbox', { name: 'Permission check verb' });
    await listbox.waitFor();
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await expect.poll(() => verb.textContent()).toBe('deletecollection');
    expect(await focusedName(page)).toBe('Permission check verb: deletecollection');
    await page.keyboard.press('Enter');
    await listbox.waitFor();
    await page.keyboard.type('w');
    await page.keyboard.press(' ');
    await expect.poll(() => verb.textContent()).toBe('watch');
    await page.keyboard.press('ArrowDown');
    await listbox.waitFor();
    await page.keyboard.press('Escape');
    await listbox.waitFor({ state: 'detached' });
    expect(await verb.textContent()).toBe('watch');
  });
});
