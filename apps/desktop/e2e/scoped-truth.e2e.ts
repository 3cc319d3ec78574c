// What a namespace-scoped identity is told with "All Namespaces" selected:
// the lists and their footers name the one namespace they show and why, the
// status bar counts the warnings of that namespace, and an unschedulable pod of its
// namespace shows its containers as not started and the fix for its cause.
// Also the namespace menu's count and a Secret in a GitOps scan. Chromium
// through the bridge against the real engine and the local cluster, each
// answer held against kubectl as the same identity.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { patience } from './patience';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { kubectlPatiently } from './patient-kubectl';

const own = `truth-${process.pid}`;
const stuck = `${own}-unschedulable`;
const kube = clusterPerFile({
  scratch: 'scoped-truth',
  namespaces: [own],
  setUp: () => {
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;
    kube.kubectl(
      JSON.stringify({
        apiVersion: 'v1',
        kind: 'Pod',
        metadata: { name: stuck, namespace: home },
        spec: {
          // No node carries this label: the scheduler can place the pod nowhere.
          nodeSelector: { 'lumavane.test/no-such-node': own },
          containers: [{ name: 'app', image: 'registry.example/app:1' }],
        },
      }),
      'apply',
      '-f',
      '-',
    );
  },
  tearDown: () => {
    kube.kubectl(
      '',
      'delete',
      'pod',
      stuck,
      '-n',
      kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!,
      '--ignore-not-found',
      '--wait=false',
    );
  },
});
const openWorkspace = workspacePerTest();
const restricted = () => kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!;
const home = () => kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;

function kubectlAsRestricted(...args: string[]) {
  return kubectlPatiently(['--kubeconfig', restricted(), ...args]);
}

// The server's words when it refuses `args` to the restricted identity.
function refusalOf(...args: string[]): string {
  const run = kubectlAsRestricted(...args);
  const found = /Error from server \(Forbidden\): (.*)/.exec(run.stderr);
  if (run.status === 0 || !found) throw new Error(`kubectl ${args.join(' ')} was not refused: ${run.stderr}`);
  return found[1]!;
}

const canI = (...args: string[]) => kubectlAsRestricted('auth', 'can-i', ...args).stdout.trim();

const chooseNamespace = (page: Page, namespace: string) =>
  page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);

async function shotsAtWidths(page: Page, name: string) {
  for (const width of [1024, 1280]) {
    await page.setViewportSize({ width, height: 760 });
    await themeShots(page, `${name}-${width}`);
  }
}

describe('a namespace-scoped identity with all namespaces selected', () => {
  it("its lists name the namespace they show and why, and the status bar counts its namespace's warnings", async (ctx) => {
    kube.skipWithout(ctx);
    // The server's own answers for this identity.
    expect(canI('list', 'pods', '--all-namespaces')).toBe('no');
    expect(canI('list', 'pods', '-n', home())).toBe('yes');
    const namespacesRefused = refusalOf('get', 'namespaces');

    const { page } = await openWorkspace({ kubeconfigs: [restricted()], until: 'connected' });
    await chooseNamespace(page, 'all');
    await page.getByTestId('nav-item-pods').click();
    const view = page.getByTestId('pods-view');
    await view.locator(`[data-testid="list-row"][data-row-key="${home()}/${stuck}"]`).waitFor();
    const footer = view.getByTestId('list-footer-scope');
    expect(await footer.textContent()).toContain(`namespace: ${home()} only (may not list all namespaces)`);
    expect(await footer.textContent()).not.toContain('namespace: all');
    const banner = view.getByTestId('list-narrowed-scope');
    expect(await banner.textContent()).toContain(`Showing namespace "${home()}" only`);
    expect(await banner.textContent()).toContain(namespacesRefused);

    // A search that matches nothing counts the namespace shown, not all of them.
    await view.getByPlaceholder('Filter pods by name, node, IP...').fill(`${own}-nothing`);
    await view.getByText(`in namespace "${home()}" match`, { exact: false }).waitFor();
    expect(await view.getByText(/in all namespaces|all cluster namespaces|any namespace/).count()).toBe(0);

    // Events across all namespaces are refused, those of its namespace are not: the status
    // bar counts its namespace's warnings (its pod cannot be scheduled), never "0 issues".
    refusalOf('get', 'events', '--all-namespaces');
    expect(canI('list', 'events', '-n', home())).toBe('yes');
    const issues = page.getByTestId('status-issues');
    await expect.poll(() => issues.textContent(), { timeout: patience }).toMatch(/\d+ active/);
    await shotsAtWidths(page, 'scoped-all-pods');

    // Deployments, from the shared frame. Other files make deployments in this namespace, so
    // its empty state is shown with a search only this file's name matches.
    await page.getByTestId('nav-item-deployments').click();
    const frame = page.getByTestId('list-narrowed-scope');
    await frame.waitFor();
    expect(await frame.textContent()).toContain(namespacesRefused);
    await page.getByPlaceholder(/^Filter deployments/).fill(`${own}-nothing`);
    await page.getByText(`in namespace "${home()}" match`, { exact: false }).waitFor();
    expect(await page.getByText(/any namespace|in the cluster/i).count()).toBe(0);
    await shotsAtWidths(page, 'scoped-all-deployments-empty');

    // Secrets are refused in that namespace too: the refusal names it, with the server's words.
    await page.getByTestId('nav-item-secrets').click();
    const refusal = page.getByTestId('read-refusal');
    await refusal.waitFor();
    expect(await refusal.textContent()).toContain(`Not allowed to list secrets in namespace ${home()}`);
    expect(await refusal.getByTestId('read-refusal-message').textContent()).toContain(
      refusalOf('get', 'secrets', '-n', home()),
    );

    // In its own namespace the events are readable: the bell names that namespace.
    expect(canI('list', 'events', '-n', home())).toBe('yes');
    const warnings = kubectlAsRestricted(
      'get',
      'events',
      '-n',
      home(),
      '--field-selector',
      `type=Warning,involvedObject.name=${stuck}`,
      '-o',
      'name',
    ).stdout.trim();
    expect(warnings).not.toBe('');
    await chooseNamespace(page, home());
    await expect.poll(() => issues.textContent(), { timeout: patience }).toMatch(/\d+ active/);
    await page.getByTestId('notifications-bell').click();
    const alert = page.getByTestId('cluster-alert-events');
    await alert.waitFor();
    expect(await alert.textContent()).toMatch(new RegExp(`warning events? recorded in namespace "${home()}"`));
  });

  it('its unschedulable pod shows the spec containers as not started and the fix for its cause', async (ctx) => {
    kube.skipWithout(ctx);
    const spec = kubectlAsRestricted('get', 'pod', stuck, '-n', home(), '-o', 'json');
    const pod = JSON.parse(spec.stdout) as {
      spec: { containers: Array<{ name: string }> };
      status: { phase: string; containerStatuses?: unknown[] };
    };
    expect(pod.status.phase).toBe('Pending');
    expect(pod.status.containerStatuses ?? []).toEqual([]);
    // The scheduler's account, once it has given one.
    const scheduled = () =>
      kubectlAsRestricted(
        'get',
        'pod',
        stuck,
        '-n',
        home(),
        '-o',
        'jsonpath={.status.conditions[?(@.type=="PodScheduled")].message}',
      ).stdout;
    await expect.poll(scheduled, { timeout: patience }).toContain("didn't match Pod's node affinity/selector");

    const { page } = await openWorkspace({ kubeconfigs: [restricted()], until: 'connected' });
    await chooseNamespace(page, 'all');
    await page.getByTestId('nav-item-pods').click();
    await page.locator(`[data-testid="list-row"][data-row-key="${home()}/${stuck}"]`).click();
    await page.getByTestId('inspector-tab-containers').click();
    const cards = page.getByTestId('container-card');
    await expect.poll(() => cards.count(), { timeout: patience }).toBe(pod.spec.containers.length);
    for (const [i, c] of pod.spec.containers.entries()) {
      expect(await cards.nth(i).textContent()).toContain(c.name);
      expect(await cards.nth(i).textContent()).toContain('Not started');
    }
    expect(await page.getByText('No container details available').count()).toBe(0);
    await shotsAtWidths(page, 'pending-pod-containers');

    await page.getByTestId('inspector-tab-diagnose').click();
    const fixes = page.getByTestId('pod-diagnosis-fixes').locator('li');
    await fixes.first().waitFor({ timeout: patience });
    expect(await fixes.first().textContent()).toContain('Check placement rules');
    expect(await fixes.first().textContent()).toMatch(/critical/i);
    expect(await fixes.nth(1).textContent()).toContain('Check node capacity and pressure');
    await shotsAtWidths(page, 'pending-pod-diagnosis');
  });
});

describe('with every namespace readable', () => {
  it('the namespace menu counts the namespaces it lists; a Secret offers its reveal and is skipped by a GitOps scan', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
      until: 'connected',
    });
    await page.waitForFunction(
      (ns) => window.__lumavaneE2E!.clusterStore.getState().availableNamespaces.includes(ns),
      own,
    );
    // One reading: the menu's own list against its own count.
    const listed = await page.evaluate(() =>
      window.__lumavaneE2E!.clusterStore.getState().availableNamespaces.filter((n) => n !== 'all'),
    );
    await page.getByTestId('namespace-selector-trigger').click();
    await page.getByText(`${listed.length} available`).waitFor();
    await page.getByRole('button', { name: `All (${listed.length})` }).waitFor();
    await page.getByText(`${listed.length} shown`).waitFor();
    await shotsAtWidths(page, 'namespace-menu');
    await page.keyboard.press('Escape');

    // A Secret's hidden key names come with the control that reveals them.
    kube.kubectl('', 'create', 'secret', 'generic', `${own}-creds`, '-n', own, '--from-literal=password=p1');
    await chooseNamespace(page, own);
    await page.getByTestId('nav-item-secrets').click();
    await page.locator(`[data-testid="list-row"][data-row-key="${own}/${own}-creds"]`).click();
    const keyNames = page.getByTestId('key-names');
    await keyNames.getByText('Key names are hidden until Reveal values.').waitFor();
    await shotsAtWidths(page, 'secret-inspector-reveal');
    await keyNames.getByTestId('secret-reveal-values').click();
    await page.getByTestId('config-data-editor').getByRole('button', { name: 'Reveal values' }).click();
    const keys = kube.kubectl('', 'get', 'secret', `${own}-creds`, '-n', own, '-o', 'jsonpath={.data}');
    const entries = page.getByTestId('config-data-entry');
    await expect.poll(() => entries.count()).toBe(Object.keys(JSON.parse(keys) as object).length);
    expect(await entries.first().locator('input').first().inputValue()).toBe('password');
    await page.keyboard.press('Escape');
    await page.getByTestId('resource-inspector').waitFor({ state: 'detached' });

    const folder = path.join(kube.scratch, 'manifests');
    mkdirSync(folder, { recursive: true });
    writeFileSync(
      path.join(folder, 'secret.yaml'),
      `apiVersion: v1\nkind: Secret\nmetadata:\n  name: ${own}-token\n  namespace: ${own}\nstringData:\n  token: abc\n`,
    );
    await page.getByTestId('nav-item-gitops').click();
    await page.getByTestId('gitops-choose-folder').click();
    await page.getByTestId('gitops-source-path').fill(folder);
    await page.getByTestId('gitops-scan').click();
    const row = page.getByTestId('gitops-resource-row');
    await expect.poll(() => row.count()).toBe(1);
    expect(await row.textContent()).toMatch(/^Skipped/);
    const panel = page.getByTestId('gitops-diff-panel');
    await panel.getByTestId('gitops-skipped-note').waitFor();
    expect(await panel.textContent()).not.toMatch(/No changes against the live manifest|Error/);
    await shotsAtWidths(page, 'gitops-secret-skipped');
  });
});
