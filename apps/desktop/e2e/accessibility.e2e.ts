// Accessibility in chromium through the bridge against the real engine and
// the local cluster: axe-core on every screen the palette reaches, on a pod
// in the inspector and on each dialog, in both themes; then the list
// screens, the drift rows, the tab menu and the select control driven from
// the keyboard alone.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { paletteViews } from '../features/command-palette/lib/palette-entries';
import { kubectlAs, missingPieces, startCluster, type Cluster } from './harness';
import { workspacePerTest, type Workspace } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

let cluster: Cluster | undefined;
let clusterMissing = '';
const namespace = `a11y-e2e-${process.pid}`;
const scratch = mkdtempSync(path.join(tmpdir(), 'lumavane-e2e-a11y-'));

function kubectl(input: string, ...args: string[]): string {
  return kubectlAs(cluster!)(input, ...args);
}

const podSpec = (app: string) => ({
  tolerations: [{ operator: 'Exists' }],
  containers: [{ name: 'app', image: `registry.example/${app}:1`, ports: [{ containerPort: 8080 }] }],
});

beforeAll(() => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run the browser tests: ${missing}`);
  // Its screens of every namespace are checked as a whole.
  const started = startCluster({ own: true });
  if (typeof started === 'string') {
    clusterMissing = started;
    return;
  }
  cluster = started;
  kubectl('', 'create', 'namespace', namespace);
  const items = [
    {
      apiVersion: 'apps/v1',
      kind: 'Deployment',
      metadata: { name: 'web', namespace },
      spec: {
        replicas: 1,
        selector: { matchLabels: { app: 'web' } },
        template: { metadata: { labels: { app: 'web' } }, spec: podSpec('web') },
      },
    },
    ...['alpha', 'bravo', 'charlie'].map((name) => ({
      apiVersion: 'v1',
      kind: 'Pod',
      metadata: { name, namespace, labels: { app: name } },
      spec: podSpec(name),
    })),
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'web', namespace },
      spec: { selector: { app: 'web' }, ports: [{ port: 80, targetPort: 8080 }] },
    },
    { apiVersion: 'v1', kind: 'ConfigMap', metadata: { name: 'settings', namespace }, data: { mode: 'calm' } },
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  // A manifest folder with one object in sync and one that differs from the cluster.
  const folder = path.join(scratch, 'manifests');
  mkdirSync(folder);
  writeFileSync(
    path.join(folder, 'settings.yaml'),
    `apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: settings\n  namespace: ${namespace}\ndata:\n  mode: loud\n`,
  );
  writeFileSync(
    path.join(folder, 'extra.yaml'),
    `apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: extra\n  namespace: ${namespace}\ndata:\n  a: "1"\n`,
  );
});

const openWorkspace = workspacePerTest();

afterAll(() => {
  if (cluster) kubectl('', 'delete', 'namespace', namespace, '--wait=false');
  cluster?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

// The app on the admin context in the given theme, scoped to this test's namespace.
async function openApp(theme: 'dark' | 'light'): Promise<Workspace> {
  const workspace = await openWorkspace({
    kubeconfigs: [cluster!.env.LUMAVANE_KUBECONFIG_ADMIN!],
    theme,
    reducedMotion: true,
    until: 'connected',
  });
  await workspace.page.evaluate(
    (ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns),
    namespace,
  );
  return workspace;
}

async function throughPalette(page: Page, label: string, tabId: string) {
  await page.keyboard.press('Control+k');
  const input = page.getByPlaceholder('Type a command, jump to resource, or switch context...');
  await input.fill(label);
  await page.keyboard.press('Enter');
  await page.locator(`[data-testid="tab-${tabId}"][aria-selected="true"]`).waitFor();
  await expect.poll(() => page.getByTestId('command-palette').count()).toBe(0);
}

// Lists load, then draw; wait until no placeholder or spinner is left on the
// screen, so no control changes its state while axe reads it.
async function settle(page: Page) {
  await expect.poll(() => page.locator('.shimmer-wave, .animate-pulse, .animate-spin').count()).toBe(0);
}

// Escape until the dialogs are gone: a tooltip on the focused control takes
// the first press. Each press is followed until it has done its part, so no
// extra press reaches what lies under the dialog.
async function closeDialog(page: Page, name: string, selector = '[role="dialog"]') {
  const open = page.locator(selector);
  const tooltip = page.locator('[role="tooltip"]');
  for (let i = 0; i < 3 && (await open.count()) > 0; i++) {
    const forTooltip = (await tooltip.count()) > 0;
    await page.keyboard.press('Escape');
    await (forTooltip ? tooltip : open).first().waitFor({ state: 'detached' });
  }
  expect(await open.count(), `${name} stays open`).toBe(0);
}

interface Finding {
  where: string;
  rule: string;
  impact: string;
  targets: string[];
}

async function axeFindings(page: Page, where: string): Promise<Finding[]> {
  const result = await new AxeBuilder({ page }).analyze();
  const found = result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => ({
      where,
      rule: v.id,
      impact: v.impact!,
      targets: v.nodes.slice(0, 5).map((n) => n.target.join(' ')),
    }));
  if (process.env.LUMAVANE_E2E_AXE_LOG) {
    const contrast = result.violations
      .filter((v) => v.id === 'color-contrast')
      .flatMap((v) => v.nodes.map((n) => [n.target.join(' '), JSON.stringify(n.any[0]?.data)]));
    console.log(JSON.stringify(found), JSON.stringify(contrast));
  }
  return found;
}

// Each dialog, opened through the store as the screens open it; `ns` is this test's namespace.
type Opener = (ns: string) => unknown;
const dialogs: ReadonlyArray<{ name: string; open: Opener }> = [
  {
    name: 'kubeconfig import',
    open: () => window.__lumavaneE2E!.clusterStore.getState().openKubeconfigModal('browse'),
  },
  {
    name: 'endpoint repair',
    open: () => {
      const s = window.__lumavaneE2E!.clusterStore.getState();
      s.openEndpointModal(s.currentContext, 'https://10.96.0.1:443');
    },
  },
  {
    name: 'pod logs',
    open: (ns) => window.__lumavaneE2E!.clusterStore.getState().openLogsModal({ name: 'alpha', namespace: ns }),
  },
  {
    name: 'exec terminal',
    open: (ns) => window.__lumavaneE2E!.clusterStore.getState().openExecModal({ name: 'alpha', namespace: ns }),
  },
  {
    name: 'pod delete',
    open: (ns) => window.__lumavaneE2E!.clusterStore.getState().openDeleteConfirm({ name: 'alpha', namespace: ns }),
  },
  {
    name: 'pod restart',
    open: (ns) => window.__lumavaneE2E!.clusterStore.getState().openRestartConfirm({ name: 'alpha', namespace: ns }),
  },
  {
    name: 'bulk pod delete',
    open: (ns) =>
      window.__lumavaneE2E!.clusterStore.getState().openBulkDeleteConfirm([
        { name: 'alpha', namespace: ns },
        { name: 'bravo', namespace: ns },
      ]),
  },
  {
    name: 'deployment scale',
    open: (ns) =>
      window
        .__lumavaneE2E!.clusterStore.getState()
        .openWorkloadAction({ kind: 'Deployment', action: 'scale', name: 'web', namespace: ns, replicas: 1 }),
  },
  {
    name: 'bulk workload restart',
    open: (ns) =>
      window
        .__lumavaneE2E!.clusterStore.getState()
        .openBulkWorkloadAction({ kind: 'Deployment', action: 'restart', targets: [{ name: 'web', namespace: ns }] }),
  },
  {
    name: 'resource editor',
    open: (ns) =>
      window.__lumavaneE2E!.clusterStore.getState().openResourceEditor({
        apiVersion: 'v1',
        kind: 'ConfigMap',
        resource: 'configmaps',
        name: 'settings',
        namespace: ns,
        mode: 'edit',
      }),
  },
  {
    name: 'resource delete',
    open: (ns) =>
      window.__lumavaneE2E!.clusterStore.getState().openDeleteResource({
        apiVersion: 'v1',
        kind: 'ConfigMap',
        resource: 'configmaps',
        name: 'settings',
        namespace: ns,
      }),
  },
  {
    name: 'service diagnosis',
    open: (ns) =>
      window
        .__lumavaneE2E!.clusterStore.getState()
        .openServiceDiagnostics({ namespace: ns, serviceName: 'web', probePort: 80 }),
  },
];

describe('accessibility', () => {
  it.for(['dark', 'light'] as const)(
    'axe finds nothing serious on any screen, the inspector or a dialog in the %s theme',
    { timeout: 600_000 },
    async (theme, ctx) => {
      ctx.skip(!cluster, clusterMissing);
      const { page } = await openApp(theme);
      expect(await page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(theme === 'light');
      const findings: Finding[] = [];

      for (const view of paletteViews) {
        await throughPalette(page, view.label, view.tabId);
        if (!view.allNamespaces) {
          await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
        }
        await settle(page);
        findings.push(...(await axeFindings(page, view.label)));
      }
      await page.getByTestId('open-settings').click();
      await page.locator('[data-testid="tab-settings"][aria-selected="true"]').waitFor();
      findings.push(...(await axeFindings(page, 'Settings')));

      // A real pod in the inspector, on each of its tabs.
      await throughPalette(page, 'Pods & Containers', 'pods');
      await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
      const alpha = page.locator(`[data-testid="list-row"][data-row-key="${namespace}/alpha"]`);
      await alpha.waitFor();
      await alpha.click({ position: { x: 200, y: 20 } });
      const inspector = page.getByTestId('resource-inspector');
      await inspector.waitFor();
      for (const tab of await inspector.getByRole('tab').all()) {
        const name = (await tab.textContent()) ?? '';
        await tab.click();
        await settle(page);
        findings.push(...(await axeFindings(page, `inspector: Pod alpha, ${name}`)));
      }
      await page.keyboard.press('Escape');
      await inspector.waitFor({ state: 'detached' });

      // The row menu, the tab menu and the palette over the Pods screen.
      await alpha.getByRole('button', { name: 'Actions for alpha' }).click();
      await page.getByRole('menu', { name: 'Actions for alpha' }).waitFor();
      findings.push(...(await axeFindings(page, 'row menu')));
      await page.keyboard.press('Escape');
      await page.getByTestId('tab-pods').click({ button: 'right' });
      await page.getByTestId('tab-context-menu').waitFor();
      findings.push(...(await axeFindings(page, 'tab menu')));
      await page.keyboard.press('Escape');
      await page.keyboard.press('Control+k');
      await page.getByTestId('command-palette').waitFor();
      findings.push(...(await axeFindings(page, 'command palette')));
      await page.keyboard.press('Escape');

      for (const dialog of dialogs) {
        await page.evaluate(dialog.open, namespace);
        await page.locator('[role="dialog"]').first().waitFor();
        await settle(page);
        findings.push(...(await axeFindings(page, `dialog: ${dialog.name}`)));
        await closeDialog(page, dialog.name);
      }

      // The connection diagnostics drawer, from the overview.
      await throughPalette(page, 'Cluster Overview', 'overview');
      await page.getByRole('button', { name: 'Open Connection & Security Diagnostics' }).click();
      await page.getByTestId('diagnostics-drawer').waitFor();
      findings.push(...(await axeFindings(page, 'diagnostics drawer')));

      expect(findings).toEqual([]);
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
    ctx.skip(!cluster, clusterMissing);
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
    ctx.skip(!cluster, clusterMissing);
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
    expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('tab');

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
