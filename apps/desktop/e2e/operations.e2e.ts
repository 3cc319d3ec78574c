// The operations screens in chromium through the bridge against the real
// engine and the local cluster: the Permissions Checker as the restricted
// user, the hand-off from a refused call to it, the fleet with an unreachable
// context, and a drift scan of a folder on disk.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { waitForToastsToClear } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const namespace = `operations-e2e-${process.pid}`;
const shots = process.env.LUMAVANE_E2E_SHOTS;

const configMap = (name: string, mode: string) =>
  [
    'apiVersion: v1',
    'kind: ConfigMap',
    'metadata:',
    `  name: ${name}`,
    `  namespace: ${namespace}`,
    'data:',
    `  mode: ${mode}`,
    '',
  ].join('\n');

const kube = clusterPerFile({
  namespaces: [namespace],
  scratch: 'operations',
  setUp: () => kubectl(configMap('in-sync', 'live') + '---\n' + configMap('drifted', 'live'), 'apply', '-f', '-'),
});
const { kubectl, scratch } = kube;
const openWorkspace = workspacePerTest();

async function openPage(kubeconfigs: string[]): Promise<Page> {
  return (await openWorkspace({ kubeconfigs, until: 'context' })).page;
}

// Both themes of a screen, for looking at by hand when LUMAVANE_E2E_SHOTS names a folder.
async function screenshots(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  // Tall enough that the workspace's own scroll area shows the whole screen.
  await page.setViewportSize({ width: 1280, height: 1800 });
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => {
      document.documentElement.classList.toggle('dark', t === 'dark');
      document.documentElement.classList.toggle('light', t === 'light');
    }, theme);
    await page.screenshot({ path: path.join(shots, `${name}-${theme}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

// A kubeconfig whose API server nobody listens on.
function unreachableKubeconfig(): string {
  const admin = readFileSync(kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, 'utf8');
  const file = path.join(scratch, 'unreachable.kubeconfig');
  writeFileSync(
    file,
    admin.replace(/server: .*/, 'server: https://127.0.0.1:1').replaceAll('lumavane-admin', 'lumavane-unreachable'),
  );
  return file;
}

describe('operations screens in the browser', () => {
  it("answers the restricted user's own access from the cluster and says the local snapshot is partial", async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!]);
    await page.getByTestId('nav-item-permissions').click();
    const view = page.getByTestId('permissions-view');
    await view.getByTestId('permissions-effective').waitFor();
    await expect.poll(() => view.getByTestId('permissions-identity').textContent()).toBe('Current identity');
    const panel = view.getByTestId('permissions-effective');
    expect(await panel.textContent()).toContain(`User ${kube.cluster.env.LUMAVANE_RESTRICTED_USER}`);
    // It may not list cluster roles or their bindings: the answer tells so.
    expect(await panel.getByTestId('permissions-warnings').textContent()).toContain('Evaluation warnings');
    // Whatever the partial answer leaves empty is marked as possibly incomplete.
    expect(await panel.getByTestId('permissions-incomplete').count()).toBeGreaterThan(0);
    // The cluster itself reports what the user may do in its namespace.
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;
    const own = panel.getByTestId('permissions-server-rules');
    expect(await own.textContent()).toContain(`Rules the cluster reports for this identity in ${home}`);
    const rows = await own.getByTestId('permissions-server-rule-row').allTextContents();
    expect(rows.some((row) => row.startsWith('get, list, watch') && row.includes('pods/log'))).toBe(true);

    // Its own pods are answered by the cluster as allowed, its secrets denied.
    const decision = view.getByTestId('permissions-decision');
    await view.getByTestId('permissions-op-namespace').fill(home);
    await view.getByTestId('permissions-check').click();
    await decision.getByText('Operation allowed').waitFor();
    expect(await decision.textContent()).toContain('SelfSubjectAccessReview');
    expect(await decision.textContent()).toContain(`RoleBinding "lumavane-restricted-reader/${home}"`);
    await screenshots(page, 'permissions');

    await view.getByTestId('permissions-op-resource').fill('secrets');
    await view.getByTestId('permissions-check').click();
    await decision.getByText('Operation denied').waitFor();

    // A verb chosen with the mouse closes its menu and is the one checked.
    await view.getByTestId('permissions-op-resource').fill('pods');
    const verb = view.getByRole('button', { name: /^Permission check verb/ });
    await verb.click();
    await view.getByRole('option', { name: 'delete', exact: true }).click();
    await view.getByRole('listbox', { name: 'Permission check verb' }).waitFor({ state: 'detached' });
    expect(await verb.textContent()).toBe('delete');
    await view.getByTestId('permissions-check').click();
    // The decision shown before was denied too: this one names the verb asked.
    await expect.poll(() => decision.textContent()).toContain('grants delete on pods');
    expect(await decision.textContent()).toContain('Operation denied');
  });

  it('hands a refused call over to the checker with its operation', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!]);
    const ns = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;
    // The start's pods read has ended: a refusal of it after this call's would be the one offered.
    await page.waitForFunction(() => window.__lumavaneE2E!.clusterStore.getState().listReads.pods !== undefined);
    const refused = await page.evaluate(
      (namespace) =>
        window
          .__lumavaneE2E!.rpc('resources.get', {
            contextName: window.__lumavaneE2E!.clusterStore.getState().currentContext,
            apiVersion: 'v1',
            kind: 'Secret',
            resource: 'secrets',
            name: 'anything',
            namespace,
          })
          .then(
            () => 'allowed',
            (error: { code?: unknown }) => String(error.code),
          ),
      ns,
    );
    expect(refused).toBe('K8S_FORBIDDEN');
    await page.getByText('Permission denied').waitFor();
    await page.getByRole('button', { name: 'Why denied?' }).click();
    const view = page.getByTestId('permissions-view');
    await view.getByTestId('permissions-prefilled').waitFor();
    expect(await view.getByTestId('permissions-op-resource').inputValue()).toBe('secrets');
    expect(await view.getByTestId('permissions-op-namespace').inputValue()).toBe(ns);
    expect(await view.getByTestId('permissions-op-resourceName').inputValue()).toBe('anything');
    await view.getByTestId('permissions-check').click();
    await view.getByTestId('permissions-decision').getByText('Operation denied').waitFor();
  });

  it('compares the local cluster with an unreachable context in one fleet call', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, unreachableKubeconfig()]);
    await page.getByTestId('nav-item-fleet').click();
    const cards = page.getByTestId('fleet-cluster-card');
    await expect.poll(() => cards.count()).toBe(2);
    const admin = page.locator('[data-testid="fleet-cluster-card"][data-context-name="lumavane-admin"]');
    const down = page.locator('[data-testid="fleet-cluster-card"][data-context-name="lumavane-unreachable"]');
    expect(await admin.getAttribute('data-status')).not.toBe('offline');
    expect(await down.getAttribute('data-status')).toBe('offline');
    await down.getByText('Cluster is unreachable').waitFor();
    expect(await down.getByTestId('fleet-open-cluster').textContent()).toContain('Switch & Open');
    await screenshots(page, 'fleet');

    // The engine makes the context current without reaching it ("ready"), so
    // the switch succeeds and the overview opens on its connection panel.
    await down.getByTestId('fleet-open-cluster').click();
    await page.getByText('Switched to lumavane-unreachable').waitFor();
    await page.getByText('Cannot Connect to lumavane-unreachable').waitFor();
  });

  it('scans a folder with clean, changed and missing manifests and shows the diff', async (ctx) => {
    kube.skipWithout(ctx);
    const folder = path.join(scratch, 'manifests');
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'in-sync.yaml'), configMap('in-sync', 'live'));
    writeFileSync(path.join(folder, 'drifted.yaml'), configMap('drifted', 'desired'));
    writeFileSync(path.join(folder, 'absent.yaml'), configMap('absent', 'desired'));
    const page = await openPage([kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!]);
    await page.getByTestId('nav-item-gitops').click();
    await page.getByTestId('gitops-choose-folder').click();
    await page.getByText('The native folder picker is available in the desktop app.', { exact: false }).waitFor();
    await page.getByTestId('gitops-source-path').fill(folder);
    await page.getByTestId('gitops-scan').click();
    const rows = page.getByTestId('gitops-resource-row');
    await expect.poll(() => rows.count()).toBe(3);
    const statuses = await rows.evaluateAll((els) =>
      Object.fromEntries(els.map((el) => [el.children[2]!.textContent, el.getAttribute('data-status')])),
    );
    expect(statuses).toEqual({ 'in-sync': 'clean', drifted: 'changed', absent: 'missing' });
    const panel = page.getByTestId('gitops-diff-panel');
    expect(await panel.textContent()).toContain('ConfigMap/drifted');
    await panel.getByText('Desired manifest will be validated with a dry-run before apply.').waitFor();
    await screenshots(page, 'gitops');

    await waitForToastsToClear(page);
    await panel.getByTestId('gitops-apply-desired').click();
    await panel.getByTestId('gitops-confirm-apply').click();
    await page.getByText('ConfigMap drifted updated').waitFor();
    expect(kubectl('', 'get', 'configmap', 'drifted', '-n', namespace, '-o', 'jsonpath={.data.mode}')).toBe('desired');
  });
});
