// What the accessibility files share: a cluster of their own with the objects
// their screens show, the app opened on it, and the axe walk of every screen
// the palette reaches, a pod in the inspector and each dialog.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { paletteViews } from '../features/command-palette/lib/palette-entries';
import { clusterPerFile, type FileCluster } from './file-cluster';
import { workspacePerTest, type Workspace, type WorkspaceOptions } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

let kube: FileCluster;
let openWorkspace: (options?: WorkspaceOptions) => Promise<Workspace>;
export const namespace = `a11y-e2e-${process.pid}`;

const podSpec = (app: string) => ({
  tolerations: [{ operator: 'Exists' }],
  containers: [{ name: 'app', image: `registry.example/${app}:1`, ports: [{ containerPort: 8080 }] }],
});

// Sets up the file's cluster before its tests and takes it down after them.
export function withAccessibilityCluster(): FileCluster {
  openWorkspace = workspacePerTest();
  // Its screens of every namespace are checked as a whole.
  kube = clusterPerFile({ own: true, namespaces: [namespace], scratch: 'a11y', setUp: createObjects });
  return kube;
}

// Skips the test when there is no cluster, and says why.
export function needCluster(ctx: { skip: (condition: boolean, note?: string) => void }) {
  kube.skipWithout(ctx);
}

function createObjects() {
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
  kube.kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  // A manifest folder with one object in sync and one that differs from the cluster.
  const folder = path.join(kube.scratch, 'manifests');
  mkdirSync(folder);
  writeFileSync(
    path.join(folder, 'settings.yaml'),
    `apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: settings\n  namespace: ${namespace}\ndata:\n  mode: loud\n`,
  );
  writeFileSync(
    path.join(folder, 'extra.yaml'),
    `apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: extra\n  namespace: ${namespace}\ndata:\n  a: "1"\n`,
  );
}

// The app on the admin context in the given theme, scoped to this test's namespace.
export async function openApp(theme: 'dark' | 'light'): Promise<Workspace> {
  const workspace = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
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

export async function throughPalette(page: Page, label: string, tabId: string) {
  await page.keyboard.press('Control+k');
  const input = page.getByPlaceholder('Type a command, jump to resource, or switch context...');
  await input.fill(label);
  await page.keyboard.press('Enter');
  await page.locator(`[data-testid="tab-${tabId}"][aria-selected="true"]`).waitFor();
  await expect.poll(() => page.getByTestId('command-palette').count()).toBe(0);
}

// Lists load, then draw; wait until no placeholder or spinner is left on the
// screen, so no control changes its state while axe reads it.
export async function settle(page: Page) {
  await expect.poll(() => page.locator('.shimmer-wave, .animate-pulse, .animate-spin').count()).toBe(0);
}

// Escape until the dialogs are gone: a tooltip on the focused control takes
// the first press. Each press is followed until it has done its part, so no
// extra press reaches what lies under the dialog.
export async function closeDialog(page: Page, name: string, selector = '[role="dialog"]') {
  const open = page.locator(selector);
  const tooltip = page.locator('[role="tooltip"]');
  for (let i = 0; i < 3 && (await open.count()) > 0; i++) {
    const forTooltip = (await tooltip.count()) > 0;
    await page.evaluate(notePress);
    await page.keyboard.press('Escape');
    try {
      await (forTooltip ? tooltip : open).first().waitFor({ state: 'detached' });
    } catch (failure) {
      throw new Error(
        `Escape ${i + 1} in ${name} did not close the ${forTooltip ? 'tooltip' : 'dialog'}: ${await pressState(page)}`,
        {
          cause: failure,
        },
      );
    }
  }
  expect(await open.count(), `${name} stays open`).toBe(0);
}

// What the window saw of the next press: whether it was marked handled
// before the document saw it (the window's capture phase), and once every
// listener had run.
function notePress() {
  const seen: { first?: boolean; last?: boolean } = {};
  (window as unknown as { __lumavanePress: typeof seen }).__lumavanePress = seen;
  const first = (event: KeyboardEvent) => {
    seen.first = event.defaultPrevented;
    window.removeEventListener('keydown', first, true);
  };
  const last = (event: KeyboardEvent) => {
    seen.last = event.defaultPrevented;
    window.removeEventListener('keydown', last);
  };
  window.addEventListener('keydown', first, true);
  window.addEventListener('keydown', last);
}

// Why a press did not close what it was for: where the focus was, what is
// still shown, and whether the press was marked handled on its way.
function pressState(page: Page): Promise<string> {
  return page.evaluate(() => {
    const seen = (window as unknown as { __lumavanePress?: { first?: boolean; last?: boolean } }).__lumavanePress;
    const at = document.activeElement;
    const label = at?.getAttribute('aria-label') ?? at?.tagName ?? 'nothing';
    const texts = (selector: string) =>
      [...document.querySelectorAll(selector)].map((el) => el.getAttribute('aria-label') ?? el.textContent);
    return JSON.stringify({
      focus: label,
      tooltips: texts('[role="tooltip"]'),
      dialogs: texts('[role="dialog"], [role="alertdialog"]'),
      handledBeforeTheDocument: seen?.first ?? 'not seen',
      handledInTheEnd: seen?.last ?? 'not seen',
    });
  });
}

interface Finding {
  where: string;
  rule: string;
  impact: string;
  targets: string[];
}

// Colours read while a transition runs (a button turning enabled as its data
// arrives) are neither state's own: axe reads them with transitions off.
const noTransitions = '*, *::before, *::after { transition: none !important; }';

// The animations that still run on a toast or a dialog (and its dim layer),
// named for the message: while one fades or slides in or out, its text is
// blended with what lies behind it. One that never ends is no coming or going.
function overlayAnimations(): string[] {
  const overlays = '[data-sonner-toaster], [role="dialog"], [role="alertdialog"], .backdrop-dim';
  return document.getAnimations().flatMap((animation) => {
    const effect = animation.effect;
    const target = effect instanceof KeyframeEffect ? effect.target : null;
    if (!target?.closest(overlays) || effect?.getComputedTiming().endTime === Infinity) return [];
    if (!animation.pending && animation.playState !== 'running') return [];
    const name =
      'animationName' in animation
        ? String(animation.animationName)
        : 'transitionProperty' in animation
          ? `transition of ${String(animation.transitionProperty)}`
          : animation.id || 'script animation';
    return [`${name} on ${target.outerHTML.slice(0, 80)}`];
  });
}

// axe on the page, or on the part `include` selects, once the toasts and
// dialogs rest.
async function axeFindings(page: Page, where: string, include?: string): Promise<Finding[]> {
  const style = await page.addStyleTag({ content: noTransitions });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  let result;
  try {
    await expect
      .poll(() => page.evaluate(overlayAnimations), { message: `${where}: a toast or dialog still moves` })
      .toEqual([]);
    const axe = new AxeBuilder({ page });
    result = await (include ? axe.include(include) : axe).analyze();
  } finally {
    await style.evaluate((node) => (node as Element).remove());
  }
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

// Each tone of toast, one at a time and at rest, with a description: the
// views raise them over any screen or dialog, in either theme.
const toastTones = ['success', 'info', 'warning', 'error'] as const;
async function toastFindings(page: Page): Promise<Finding[]> {
  const found: Finding[] = [];
  for (const tone of toastTones) {
    await page.evaluate(
      (t) =>
        window.__lumavaneE2E!.toast[t](`A ${t} toast`, {
          description: 'What happened, in a sentence.',
          duration: Infinity,
        }),
      tone,
    );
    await page.locator(`[data-sonner-toast][data-type="${tone}"][data-visible="true"]`).waitFor();
    found.push(...(await axeFindings(page, `toast: ${tone}`, '[data-sonner-toaster]')));
    await page.evaluate(() => window.__lumavaneE2E!.toast.dismiss());
    await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached' });
  }
  return found;
}

// axe on every screen the palette reaches, a pod in the inspector on each of
// its tabs, the menus, the palette, each dialog, each tone of toast and the
// diagnostics drawer.
// A connected shell keeps Escape for itself: the exec dialog closes from its
// button, and asks first while the shell is connected.
async function closeShell(page: Page, findings: Finding[]) {
  const exec = page.getByTestId('exec-dialog');
  const question = page.getByTestId('exec-close-question');
  await exec.getByRole('button', { name: 'Close interactive exec session' }).click();
  await expect.poll(async () => (await question.count()) > 0 || (await exec.count()) === 0).toBe(true);
  if ((await question.count()) > 0) {
    findings.push(...(await axeFindings(page, 'dialog: exec terminal, asking to end the shell')));
    await question.getByRole('button', { name: 'End Session' }).click();
  }
  await exec.waitFor({ state: 'detached' });
}

export async function axeWalk(theme: 'dark' | 'light') {
  const { page } = await openApp(theme);
  expect(await page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(theme === 'light');
  const findings: Finding[] = [];

  for (const view of paletteViews) {
    await throughPalette(page, view.label, view.tabId);
    await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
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
    if (dialog.name === 'exec terminal') await closeShell(page, findings);
    else await closeDialog(page, dialog.name);
  }
  findings.push(...(await toastFindings(page)));

  // The connection diagnostics drawer, from the overview.
  await throughPalette(page, 'Cluster Overview', 'overview');
  await page.getByRole('button', { name: 'Open Connection & Security Diagnostics' }).click();
  await page.getByTestId('diagnostics-drawer').waitFor();
  findings.push(...(await axeFindings(page, 'diagnostics drawer')));

  expect(findings).toEqual([]);
}
