// The namespace a context brings, the access it is named by, what the access
// checker can and cannot tell, and lists that follow the cluster or say when
// they were read: chromium through the bridge, against the real engine and
// the local cluster, each answer compared with what kubectl says.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { kubectlPatiently } from './patient-kubectl';

const namespace = `lists-e2e-${process.pid}`;
const readsNamespace = `${namespace}-reads`;
const kube = clusterPerFile({ madeByTests: [namespace, readsNamespace], scratch: 'lists' });
const { kubectl, scratch } = kube;
const openWorkspace = workspacePerTest();

const state = (page: Page) =>
  page.evaluate(() => {
    const s = window.__lumavaneE2E!.clusterStore.getState();
    return { context: s.currentContext, status: s.connectionStatus, namespace: s.currentNamespace };
  });

async function connectedTo(page: Page, context: string) {
  await expect
    .poll(async () => {
      const s = await state(page);
      return `${s.context} ${s.status}`;
    })
    .toBe(`${context} connected`);
}

async function switchTo(page: Page, context: string) {
  await page.getByTestId('context-switcher-trigger').click();
  await page.locator(`[data-testid="context-item"][data-context-name="${context}"]`).click();
}

// kubectl with the file holding every context of the test cluster.
function kubectlAll(...args: string[]): { status: number | null; stdout: string; stderr: string } {
  return kubectlPatiently(['--kubeconfig', kube.cluster.env.LUMAVANE_KUBECONFIG_ALL!, ...args]);
}

// What the server says of a context's user: may it do anything, may it list namespaces.
function canI(context: string, ...question: string[]): boolean {
  const run = kubectlAll('--context', context, 'auth', 'can-i', ...question);
  const answer = run.stdout.trim();
  if (answer !== 'yes' && answer !== 'no') throw new Error(`kubectl auth can-i: ${run.stderr}`);
  return answer === 'yes';
}
const accessLabelOf = (context: string) =>
  canI(context, '*', '*.*', '--all-namespaces')
    ? 'ClusterAdmin'
    : canI(context, 'list', 'namespaces')
      ? 'Cluster-wide'
      : 'Scoped';

// The namespace a context names in the kubeconfig.
function ownNamespace(context: string): string {
  const run = kubectlAll('config', 'view', '-o', `jsonpath={.contexts[?(@.name=="${context}")].context.namespace}`);
  if (run.status !== 0) throw new Error(`kubectl config view: ${run.stderr}`);
  return run.stdout.trim();
}

// The namespace shown by the selector and held by the store.
async function expectNamespace(page: Page, namespace: string) {
  await expect.poll(async () => (await state(page)).namespace).toBe(namespace);
  await expect
    .poll(() => page.getByTestId('namespace-selector-trigger').getAttribute('aria-label'))
    .toBe(`Select Kubernetes namespace, ns: ${namespace}`);
}

const screens = ['pods', 'deployments', 'services', 'configmaps', 'overview'];

describe('the namespace of a context', () => {
  it('is the first choice on a switch, and one choice holds on every screen', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({ kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ALL!] });
    await connectedTo(page, 'lumavane-admin');
    await expect.poll(() => page.getByTestId('status-access').textContent()).toContain(accessLabelOf('lumavane-admin'));

    await switchTo(page, 'lumavane-restricted');
    await connectedTo(page, 'lumavane-restricted');
    const restricted = ownNamespace('lumavane-restricted');
    expect(restricted).not.toBe('');
    await expectNamespace(page, restricted);
    await expect
      .poll(() => page.getByTestId('status-access').textContent())
      .toContain(accessLabelOf('lumavane-restricted'));
    for (const screen of screens) {
      await page.getByTestId(`nav-item-${screen}`).click();
      await expectNamespace(page, restricted);
    }
    await themeShots(page, 'namespace-restricted-status');

    // Back on the admin's context: its own namespace, then a choice made on one screen holds on the others.
    await switchTo(page, 'lumavane-admin');
    await connectedTo(page, 'lumavane-admin');
    await expectNamespace(page, ownNamespace('lumavane-admin'));
    await page.getByTestId('nav-item-pods').click();
    await page.getByTestId('namespace-selector-trigger').click();
    await page.locator('[data-testid="namespace-item"]', { hasText: 'kube-system' }).first().click();
    await expectNamespace(page, 'kube-system');
    for (const screen of screens) {
      await page.getByTestId(`nav-item-${screen}`).click();
      await expectNamespace(page, 'kube-system');
    }
  });
});

describe('a Deployments list on screen', () => {
  it('follows changes made with kubectl', async (ctx) => {
    kube.skipWithout(ctx);
    kubectl('', 'create', 'namespace', namespace);
    kubectl('', 'create', 'deployment', 'web', '--image=registry.example/web:1', '--replicas=1', '-n', namespace);
    const { page } = await openWorkspace({ kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!] });
    await connectedTo(page, 'lumavane-admin');
    await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
    await page.getByTestId('nav-item-deployments').click();
    const row = (name: string) => page.locator(`[data-testid="list-row"][data-row-key="${namespace}/${name}"]`);
    await row('web').waitFor();

    // The desired count the row shows is the one the server holds.
    const desired = () => kubectl('', 'get', 'deployment/web', '-n', namespace, '-o', 'jsonpath={.spec.replicas}');
    const shown = () =>
      page.evaluate(
        (key) => window.__lumavaneE2E!.clusterStore.getState().deployments.get(key)?.desiredReplicas,
        `${namespace}/web`,
      );
    kubectl('', 'scale', 'deployment/web', '--replicas=3', '-n', namespace);
    const scaled = Number(desired());
    await expect.poll(shown).toBe(scaled);
    await expect.poll(() => row('web').textContent()).toContain(`/${scaled}`);

    kubectl('', 'create', 'deployment', 'api', '--image=registry.example/api:1', '--replicas=0', '-n', namespace);
    await row('api').waitFor();
    await themeShots(page, 'deployments-live');
    kubectl('', 'delete', 'deployment/web', '-n', namespace, '--wait=false');
    await row('web').waitFor({ state: 'detached' });
  });
});

describe('the access checker', () => {
  it('cannot tell for a subject the identity may not see, and says what was refused', async (ctx) => {
    kube.skipWithout(ctx);
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;
    const viewer = kube.cluster.env.LUMAVANE_KUBECONFIG_VIEW!;
    // The view identity may read neither the bindings nor another's access.
    const asViewer = (...question: string[]) => {
      const run = kubectlPatiently(['--kubeconfig', viewer, 'auth', 'can-i', ...question]);
      return run.stdout.trim();
    };
    expect(asViewer('list', 'clusterrolebindings.rbac.authorization.k8s.io')).toBe('no');
    expect(asViewer('create', 'subjectaccessreviews.authorization.k8s.io')).toBe('no');

    const { page } = await openWorkspace({ kubeconfigs: [viewer] });
    await expect.poll(async () => (await state(page)).status).toBe('connected');
    await expect.poll(() => page.getByTestId('status-access').textContent()).toContain('Cluster-wide');
    await page.getByTestId('nav-item-permissions').click();
    const view = page.getByTestId('permissions-view');
    await view.getByTestId('permissions-effective').waitFor();
    await view.getByTestId('permissions-subject-name').fill(kube.cluster.env.LUMAVANE_RESTRICTED_USER!);
    await view.getByTestId('permissions-subject-groups').fill('');
    await view.getByTestId('permissions-op-namespace').fill(home);
    await view.getByTestId('permissions-check').click();
    const decision = view.getByTestId('permissions-decision');
    await decision.getByText('Cannot tell').first().waitFor();
    const refused = await view.getByTestId('permissions-refused').textContent();
    expect(refused).toContain('ClusterRoleBindings: ');
    expect(refused).toContain('SubjectAccessReview: ');
    await decision.evaluate((el) => el.scrollIntoView({ block: 'start' }));
    await themeShots(page, 'permissions-cannot-tell');
  });

  it("names the restricted user's binding and the rule its role lacks", async (ctx) => {
    kube.skipWithout(ctx);
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;
    const restricted = kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!;
    const can = kubectlPatiently(['--kubeconfig', restricted, 'auth', 'can-i', 'get', 'secrets', '-n', home]);
    expect(can.stdout.trim()).toBe('no');

    const { page } = await openWorkspace({ kubeconfigs: [restricted] });
    await expect.poll(async () => (await state(page)).status).toBe('connected');
    await page.getByTestId('nav-item-permissions').click();
    const view = page.getByTestId('permissions-view');
    await view.getByTestId('permissions-effective').waitFor();
    await view.getByTestId('permissions-op-namespace').fill(home);
    await view.getByTestId('permissions-op-resource').fill('secrets');
    await view.getByTestId('permissions-check').click();
    const decision = view.getByTestId('permissions-decision');
    await decision.getByText('Operation denied').waitFor();
    expect(await decision.textContent()).toContain('RoleBinding lumavane-restricted-reader');
    const rule = await view.getByTestId('permissions-missing-rule-row').allTextContents();
    expect(rule.some((row) => row.includes('secrets'))).toBe(true);
    await decision.evaluate((el) => el.scrollIntoView({ block: 'start' }));
    await themeShots(page, 'permissions-missing-rule');
  });
});

describe('a list whose reads fail', () => {
  it('keeps its rows and says when it was last read, until a read succeeds again', async (ctx) => {
    kube.skipWithout(ctx);
    // A service account that may list the deployments of one namespace, for as long as its binding stays.
    const ns = readsNamespace;
    kubectl('', 'create', 'namespace', ns);
    kubectl('', 'create', 'deployment', 'web', '--image=registry.example/web:1', '--replicas=0', '-n', ns);
    kubectl('', 'create', 'serviceaccount', 'lister', '-n', ns);
    kubectl('', 'create', 'role', 'list-deployments', '--verb=get,list,watch', '--resource=deployments', '-n', ns);
    const bind = () =>
      kubectl(
        '',
        'create',
        'rolebinding',
        'lister',
        '--role=list-deployments',
        `--serviceaccount=${ns}:lister`,
        '-n',
        ns,
      );
    bind();
    const token = kubectl('', 'create', 'token', 'lister', '-n', ns, '--duration=1h').trim();
    const file = path.join(scratch, 'lister.kubeconfig');
    writeFileSync(file, kubectl('', 'config', 'view', '--raw', '--flatten'), { mode: 0o600 });
    const config = (...args: string[]) => {
      const run = spawnSync('kubectl', ['--kubeconfig', file, 'config', ...args], { encoding: 'utf8' });
      if (run.status !== 0) throw new Error(`kubectl config ${args.join(' ')}: ${run.stderr}`);
      return run.stdout.trim();
    };
    const server = config('view', '-o', 'jsonpath={.clusters[0].name}');
    config('set-credentials', 'lister', `--token=${token}`);
    config('set-context', 'lister', `--cluster=${server}`, '--user=lister', `--namespace=${ns}`);
    config('use-context', 'lister');
    const as = (...question: string[]) =>
      kubectlPatiently(['--kubeconfig', file, 'auth', 'can-i', ...question, '-n', ns]).stdout.trim();
    expect(as('list', 'deployments.apps')).toBe('yes');

    const { page } = await openWorkspace({ kubeconfigs: [file] });
    await connectedTo(page, 'lister');
    await page.getByTestId('nav-item-deployments').click();
    const row = page.locator(`[data-testid="list-row"][data-row-key="${ns}/web"]`);
    await row.waitFor();
    const notice = page.getByTestId('list-read-notice');
    expect(await notice.count()).toBe(0);

    // The list follows its watch, so the refusal shows at the next read: the user's Refresh.
    const refresh = page.getByRole('button', { name: 'Refresh deployments' });
    kubectl('', 'delete', 'rolebinding', 'lister', '-n', ns);
    await expect.poll(() => as('list', 'deployments.apps')).toBe('no');
    await refresh.click();
    await notice.waitFor();
    await page.locator('[data-sonner-toast]', { hasText: 'Could not refresh deployment telemetry' }).first().waitFor();
    expect(await notice.textContent()).toMatch(/^Last read at .+ — .*forbidden/);
    // The rows as last read stay.
    expect(await row.count()).toBe(1);
    await themeShots(page, 'list-read-notice');

    bind();
    await expect.poll(() => as('list', 'deployments.apps')).toBe('yes');
    await refresh.click();
    await notice.waitFor({ state: 'detached' });
    expect(await row.count()).toBe(1);
  });
});
