// What each identity is offered, and what an import makes current, in
// chromium through the bridge against the real engine and the local
// cluster: the Deployments and Pods screens' actions, and their inspectors',
// disabled exactly where `kubectl auth can-i` says no for the same identity, and the import of
// detected contexts taking the kubeconfig's current context and never
// calling a failed connection a success.
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { closedPort, themeShots } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { kubectlPatiently } from './patient-kubectl';

const own = `identity-actions-${process.pid}`;
const app = 'identity-actions-web';
const kube = clusterPerFile({ namespaces: [own], scratch: 'identity-actions', setUp: createObjects, tearDown });
const openWorkspace = workspacePerTest();
const restrictedHome = () => kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;

const deployment = (namespace: string) => ({
  apiVersion: 'apps/v1',
  kind: 'Deployment',
  metadata: { name: app, namespace },
  spec: {
    replicas: 1,
    selector: { matchLabels: { app } },
    template: {
      metadata: { labels: { app } },
      spec: { tolerations: [{ operator: 'Exists' }], containers: [{ name: 'web', image: 'registry.example/web:1' }] },
    },
  },
});

// One in a namespace of this file's own, one where the restricted identity lives (named for this file).
function createObjects() {
  const items = [deployment(own), deployment(restrictedHome())];
  kube.kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
}

function tearDown() {
  kube.kubectl('', 'delete', 'deployment', app, '-n', restrictedHome(), '--ignore-not-found', '--wait=false');
}

// The server's own answer for the identity of `kubeconfig`.
function canI(kubeconfig: string, namespace: string, verb: string, resource: string, subresource?: string): boolean {
  const args = ['--kubeconfig', kubeconfig, 'auth', 'can-i', verb, resource, '-n', namespace];
  if (subresource) args.push(`--subresource=${subresource}`);
  const run = kubectlPatiently(args);
  const answer = run.stdout.trim();
  if (answer !== 'yes' && answer !== 'no') throw new Error(`kubectl auth can-i: ${run.stderr}`);
  return answer === 'yes';
}

// Pictures at both widths the screens are made for.
async function shots(page: Page, name: string) {
  for (const width of [1280, 1024]) {
    await page.setViewportSize({ width, height: 800 });
    await themeShots(page, `${name}-${width}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

const choose = (page: Page, namespace: string) =>
  page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);

const rowOf = (page: Page, key: string) => page.locator(`[data-testid="list-row"][data-row-key="${key}"]`);

// Whether each item of the row's menu is offered, once the server's rules are in.
async function offered(page: Page, key: string, name: string, titles: string[]): Promise<Record<string, boolean>> {
  const row = rowOf(page, key);
  await row.waitFor();
  await row.getByRole('button', { name: `Actions for ${name}` }).click();
  const menu = page.getByRole('menu', { name: `Actions for ${name}` });
  await menu.waitFor();
  // The review is asked when the screen shows; wait for it to be answered.
  await page.waitForFunction(
    (k) => {
      const review = window.__lumavaneE2E!.actionAccessStore.getState().reviews[k];
      return review !== undefined && review.state !== 'loading';
    },
    `${await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().currentContext)}\n${key.split('/')[0]}`,
  );
  const result: Record<string, boolean> = {};
  for (const title of titles) {
    result[title] = !(await menu.getByRole('menuitem', { name: new RegExp(`^${title}`) }).isDisabled());
  }
  await page.keyboard.press('Escape');
  return result;
}

const refusal = (needs: string, namespace: string) =>
  `Not permitted: the API server grants this identity no ${needs} in namespace "${namespace}".`;

// The accessible description: what aria-describedby names, else the title.
const description = (button: Locator) =>
  button.evaluate((el) => {
    const ids = el.getAttribute('aria-describedby');
    if (ids)
      return ids
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent ?? '')
        .join(' ');
    return el.getAttribute('title');
  });

// Opens the row's inspector and tells, for each button named, whether it is
// offered, holding a refused one's reason (`needs` by name) in its description.
async function inspectorOffers(
  page: Page,
  key: string,
  namespace: string,
  buttons: Record<string, string>,
): Promise<Record<string, boolean>> {
  if ((await page.getByTestId('resource-inspector').count()) === 0) {
    await rowOf(page, key).click();
    await page.getByTestId('resource-inspector').waitFor();
  }
  const result: Record<string, boolean> = {};
  for (const [name, needs] of Object.entries(buttons)) {
    // The header and the panel may both show it (Restart Rollout): each must say the same.
    const named = page.getByTestId('resource-inspector').getByRole('button', { name, exact: true });
    await named.first().waitFor();
    for (const button of await named.all()) {
      const enabled = !(await button.isDisabled());
      expect(result[name] ?? enabled, `every "${name}" button`).toBe(enabled);
      result[name] = enabled;
      expect(await description(button)).toBe(enabled ? null : refusal(needs, namespace));
    }
  }
  return result;
}

const identities = [
  { who: 'restricted', key: 'LUMAVANE_KUBECONFIG_RESTRICTED', namespace: () => restrictedHome() },
  { who: 'view', key: 'LUMAVANE_KUBECONFIG_VIEW', namespace: () => own },
  { who: 'admin', key: 'LUMAVANE_KUBECONFIG_ADMIN', namespace: () => own },
] as const;

describe('actions the identity may take', () => {
  it.for(identities)(
    'the $who identity is offered the deployment and pod actions the server allows it',
    async ({ who, key, namespace: nsOf }, ctx) => {
      kube.skipWithout(ctx);
      const kubeconfig = kube.cluster.env[key]!;
      const namespace = nsOf();
      const { page } = await openWorkspace({ kubeconfigs: [kubeconfig], until: 'connected' });
      await choose(page, namespace);
      await page.getByTestId('nav-item-deployments').click();

      const deployments = await offered(page, `${namespace}/${app}`, app, [
        'Scale Replicas',
        'Restart Rollout',
        'Delete Deployment',
      ]);
      expect(deployments).toEqual({
        'Scale Replicas': canI(kubeconfig, namespace, 'patch', `deployments.apps/${app}`, 'scale'),
        'Restart Rollout': canI(kubeconfig, namespace, 'patch', `deployments.apps/${app}`),
        'Delete Deployment': canI(kubeconfig, namespace, 'delete', `deployments.apps/${app}`),
      });
      const create = page.getByTestId('deployments-create');
      expect(!(await create.isDisabled())).toBe(canI(kubeconfig, namespace, 'create', 'deployments.apps'));
      if (await create.isDisabled()) {
        expect(await create.getAttribute('title')).toBe(
          `Not permitted: the API server grants this identity no create deployments.apps in namespace "${namespace}".`,
        );
      }
      if (who === 'restricted') {
        await rowOf(page, `${namespace}/${app}`)
          .getByRole('button', { name: `Actions for ${app}` })
          .click();
        await shots(page, 'actions-denied-deployments');
        await page.keyboard.press('Escape');
      }

      // The inspector's header (by label) and overview panel (by text) ask the same review.
      const scale = canI(kubeconfig, namespace, 'patch', `deployments.apps/${app}`, 'scale');
      const patch = canI(kubeconfig, namespace, 'patch', `deployments.apps/${app}`);
      const remove = canI(kubeconfig, namespace, 'delete', `deployments.apps/${app}`);
      const drawer = await inspectorOffers(page, `${namespace}/${app}`, namespace, {
        'Scale Replicas': 'patch deployments.apps/scale',
        'Restart Rollout': 'patch deployments.apps',
        'Delete Workload': 'delete deployments.apps',
        Scale: 'patch deployments.apps/scale',
        Delete: 'delete deployments.apps',
      });
      expect(drawer).toEqual({
        'Scale Replicas': scale,
        'Restart Rollout': patch,
        'Delete Workload': remove,
        Scale: scale,
        Delete: remove,
      });
      if (who === 'restricted') {
        await page.getByTestId('resource-inspector').getByRole('button', { name: 'Scale Replicas' }).hover();
        await page.getByRole('tooltip').first().waitFor();
        await shots(page, 'actions-denied-deployment-inspector');
        await page.mouse.move(0, 0);
        await page.getByRole('tooltip').waitFor({ state: 'detached' });
      }
      await page.keyboard.press('Escape');
      await page.getByTestId('resource-inspector').waitFor({ state: 'detached' });

      const pod = kube
        .kubectl('', 'get', 'pods', '-n', namespace, '-l', `app=${app}`, '-o', 'jsonpath={.items[0].metadata.name}')
        .trim();
      expect(pod).not.toBe('');
      await page.getByTestId('nav-item-pods').click();
      const pods = await offered(page, `${namespace}/${pod}`, pod, ['Exec Shell', 'Restart Pod', 'Delete Pod']);
      const mayDelete = canI(kubeconfig, namespace, 'delete', `pods/${pod}`);
      expect(pods).toEqual({
        'Exec Shell': canI(kubeconfig, namespace, 'create', `pods/${pod}`, 'exec'),
        'Restart Pod': mayDelete && canI(kubeconfig, namespace, 'create', 'pods'),
        'Delete Pod': mayDelete,
      });

      const mayExec = canI(kubeconfig, namespace, 'create', `pods/${pod}`, 'exec');
      const mayCreate = canI(kubeconfig, namespace, 'create', 'pods');
      const mayRestart = mayDelete && mayCreate;
      const restartNeeds = [mayDelete ? '' : 'delete pods', mayCreate ? '' : 'create pods'].filter(Boolean);
      const podDrawer = await inspectorOffers(page, `${namespace}/${pod}`, namespace, {
        'Interactive Exec Shell': 'create pods/exec',
        'Restart Pod': restartNeeds.join(' or '),
        'Delete Pod': 'delete pods',
      });
      expect(podDrawer).toEqual({
        'Interactive Exec Shell': mayExec,
        'Restart Pod': mayRestart,
        'Delete Pod': mayDelete,
      });
      await page.getByTestId('inspector-tab-containers').click();
      expect(
        await inspectorOffers(page, `${namespace}/${pod}`, namespace, { 'Exec Shell': 'create pods/exec' }),
      ).toEqual({ 'Exec Shell': mayExec });
      if (who === 'restricted') await shots(page, 'actions-denied-pod-inspector');
    },
  );
});

// A kubeconfig of two contexts in the engine's home: `gone`, whose server
// does not answer and whose name sorts first, and the admin's.
function detectedKubeconfig(home: string, server: string, current: string): string {
  const file = path.join(home, '.kube', 'config');
  mkdirSync(path.dirname(file), { recursive: true });
  copyFileSync(kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, file);
  const config = (...args: string[]) => kube.kubectl('', '--kubeconfig', file, 'config', ...args);
  config('set-cluster', 'gone', `--server=${server}`, '--insecure-skip-tls-verify=true');
  config('set-context', 'gone', '--cluster=gone', '--user=lumavane-admin');
  config('use-context', current);
  return file;
}

const toast = (page: Page, text: string) => page.locator('[data-sonner-toast]', { hasText: text }).first();

async function importAllDetected(page: Page) {
  await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().openKubeconfigModal('auto'));
  await page.getByRole('button', { name: /^Select All \(2 Available\)/ }).click();
  await page.getByRole('button', { name: 'Import Selected (2)' }).click();
  await page.getByTestId('kubeconfig-dialog').waitFor({ state: 'detached' });
}

describe('importing detected contexts', () => {
  it("makes the kubeconfig's current context current, not the first by name", async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge } = await openWorkspace({});
    const file = detectedKubeconfig(bridge.home, `https://127.0.0.1:${await closedPort()}`, 'lumavane-admin');
    const current = kube.kubectl('', '--kubeconfig', file, 'config', 'current-context').trim();
    expect(current).toBe('lumavane-admin');
    await importAllDetected(page);
    await toast(page, `Connected to '${current}'`).waitFor();
    await expect
      .poll(() =>
        page.evaluate(() => {
          const s = window.__lumavaneE2E!.clusterStore.getState();
          return `${s.currentContext} ${s.connectionStatus}`;
        }),
      )
      .toBe(`${current} connected`);
    expect(await toast(page, 'gone').count()).toBe(0);
  });

  it('says it cannot connect, never "Connected", when the current context does not answer', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge } = await openWorkspace({});
    detectedKubeconfig(bridge.home, `https://127.0.0.1:${await closedPort()}`, 'gone');
    await importAllDetected(page);
    const warning = toast(page, "Imported 2 cluster context(s), but cannot connect to 'gone'");
    await warning.waitFor();
    expect(await page.locator('[data-sonner-toast]', { hasText: 'Connected to' }).count()).toBe(0);
    expect(await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().connectionStatus)).toBe('offline');
    await shots(page, 'import-cannot-connect');
  });
});

describe('the permissions summary and "Why denied?"', () => {
  it('the restricted summary names the binding it can read, and a refusal stays with its context', async (ctx) => {
    kube.skipWithout(ctx);
    const restricted = kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!;
    const view = kube.cluster.env.LUMAVANE_KUBECONFIG_VIEW!;
    const home = restrictedHome();
    const { page } = await openWorkspace({ kubeconfigs: [restricted, view], until: 'connected' });
    const state = () =>
      page.evaluate(() => {
        const s = window.__lumavaneE2E!.clusterStore.getState();
        return `${s.currentContext} ${s.connectionStatus}`;
      });
    if ((await state()).split(' ')[0] !== 'lumavane-restricted') {
      await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().switchContext('lumavane-restricted'));
    }
    await expect.poll(state).toBe('lumavane-restricted connected');

    // The summary: the role bindings the identity may read in its namespace, as kubectl reads them.
    await choose(page, home);
    await page.getByTestId('nav-item-permissions').click();
    const summary = page.getByTestId('permissions-effective');
    await summary.waitFor();
    const bindings = kubectlPatiently([
      '--kubeconfig',
      restricted,
      'get',
      'rolebindings',
      '-n',
      home,
      '-o',
      'jsonpath={.items[*].metadata.name}',
    ])
      .stdout.split(' ')
      .filter(Boolean);
    expect(bindings.length).toBeGreaterThan(0);
    const shown = await page.getByTestId('permissions-binding').allTextContents();
    for (const name of bindings) expect(shown.join('\n')).toContain(name);
    expect(await summary.textContent()).not.toContain('No namespaced access was found');
    await shots(page, 'permissions-restricted-summary');

    // A refusal in "default": the notice names the read refused, as kubectl is refused it.
    expect(canI(restricted, 'default', 'list', 'pods')).toBe(false);
    await choose(page, 'default');
    await page.getByTestId('nav-item-pods').click();
    const notice = toast(page, 'Permission denied');
    await notice.waitFor();
    expect(await notice.textContent()).toContain('Refused in lumavane-restricted: list pods in namespace "default"');

    // After a switch to the view identity, which may list pods there, the notice is gone
    // and the checker holds no request of the other identity.
    expect(canI(view, 'default', 'list', 'pods')).toBe(true);
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().switchContext('lumavane-view'));
    await notice.waitFor({ state: 'detached' });
    await page.getByTestId('nav-item-permissions').click();
    await page.getByTestId('permissions-effective').waitFor();
    expect(await page.getByTestId('permissions-prefilled').count()).toBe(0);
  });
});

describe('the view identity in the checker', () => {
  it('names no missing binding where it could not read the bindings', async (ctx) => {
    kube.skipWithout(ctx);
    const view = kube.cluster.env.LUMAVANE_KUBECONFIG_VIEW!;
    const { page } = await openWorkspace({ kubeconfigs: [view], until: 'connected' });
    await choose(page, 'default');
    await page.getByTestId('nav-item-permissions').click();
    const summary = page.getByTestId('permissions-effective');
    await summary.getByTestId('permissions-server-rules').waitFor();
    // Its binding to "view" exists, but this identity may not read it.
    expect(canI(view, 'default', 'list', 'clusterrolebindings.rbac.authorization.k8s.io')).toBe(false);
    const text = await summary.textContent();
    expect(text).not.toContain('No matching RBAC bindings.');
    expect(text).toContain('the bindings that grant them could not all be read');

    await summary.getByText('Matching bindings').scrollIntoViewIfNeeded();
    await shots(page, 'permissions-view-bindings');
  });
});
