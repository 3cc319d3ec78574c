// Every action lands on the context shown: chromium through the bridge,
// against the real engine and the local cluster, with two contexts that reach
// the same cluster under two names (so same-named objects exist in both) and a
// third whose API server is a loopback port with nothing listening.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { bridgeRpc, closedPort, themeShots } from './harness';
import { streamPage } from './stream-fixture';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const namespace = `contexts-e2e-${process.pid}`;
const other = `${namespace}-b`;
const kube = clusterPerFile({ namespaces: [namespace, other], scratch: 'contexts', setUp: createObjects });
const { kubectl, scratch } = kube;
const kubeconfig = path.join(scratch, 'contexts.yaml');
const exists = (ns: string, resource: string) =>
  kubectl('', 'get', resource, '-n', ns, '--ignore-not-found', '-o', 'name').trim() !== '';

function config(...args: string[]): string {
  const run = spawnSync('kubectl', ['--kubeconfig', kubeconfig, 'config', ...args], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`kubectl config ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

// lab-a and lab-b: the admin's cluster and user under two names, lab-b with
// the test's namespace as its own (a switch there shows it); lab-down:
// nothing there.
async function writeContexts() {
  writeFileSync(kubeconfig, kubectl('', 'config', 'view', '--raw', '--flatten'), { mode: 0o600 });
  const first = config('current-context').trim();
  const clusterName = config('view', '-o', `jsonpath={.contexts[?(@.name=="${first}")].context.cluster}`);
  const user = config('view', '-o', `jsonpath={.contexts[?(@.name=="${first}")].context.user}`);
  config('rename-context', first, 'lab-a');
  config('set-context', 'lab-b', `--cluster=${clusterName}`, `--user=${user}`, `--namespace=${namespace}`);
  config(
    'set-cluster',
    'nowhere',
    `--server=https://127.0.0.1:${await closedPort()}`,
    '--insecure-skip-tls-verify=true',
  );
  config('set-context', 'lab-down', '--cluster=nowhere', `--user=${user}`);
  config('use-context', 'lab-a');
}

const podSpec = (name: string) => ({
  tolerations: [{ operator: 'Exists' }],
  nodeName: kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!,
  containers: [{ name: 'app', image: `registry.example/${name}:1` }],
});
const cronJob = (ns: string) => ({
  apiVersion: 'batch/v1',
  kind: 'CronJob',
  metadata: { name: 'nightly', namespace: ns },
  spec: {
    schedule: '0 0 1 1 *',
    jobTemplate: {
      spec: {
        template: { spec: { restartPolicy: 'Never', ...podSpec('run') } },
      },
    },
  },
});

async function createObjects() {
  await writeContexts();
  const items = [
    ...['p1', 'p2'].map((name) => ({
      apiVersion: 'v1',
      kind: 'Pod',
      metadata: { name, namespace },
      spec: podSpec(name),
    })),
    {
      apiVersion: 'apps/v1',
      kind: 'Deployment',
      metadata: { name: 'web', namespace },
      spec: {
        replicas: 0,
        selector: { matchLabels: { app: 'web' } },
        template: { metadata: { labels: { app: 'web' } }, spec: podSpec('web') },
      },
    },
    cronJob(namespace),
    cronJob(other),
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  // One Job of each CronJob, made from it as its schedule would.
  kubectl('', 'create', 'job', 'nightly-here', '--from=cronjob/nightly', '-n', namespace);
  kubectl('', 'create', 'job', 'nightly-there', '--from=cronjob/nightly', '-n', other);
}

const openWorkspace = workspacePerTest();

// Store fields by name, as the page holds them now.
const fields = (page: Page, ...keys: string[]) =>
  page.evaluate((keys) => {
    const s = window.__lumavaneE2E!.clusterStore.getState() as unknown as Record<string, unknown>;
    return keys.map((key) => s[key]);
  }, keys);

async function connectedTo(page: Page, context: string) {
  await expect.poll(() => fields(page, 'currentContext', 'connectionStatus')).toEqual([context, 'connected']);
}

async function openApp(): Promise<Page> {
  const { page } = await openWorkspace({ kubeconfigs: [kubeconfig] });
  await connectedTo(page, 'lab-a');
  return page;
}

// Through the switcher, as a user does.
async function switchTo(page: Page, context: string) {
  await page.getByTestId('context-switcher-trigger').click();
  await page.locator(`[data-testid="context-item"][data-context-name="${context}"]`).click();
}

const row = (page: Page, ns: string, name: string) =>
  page.locator(`[data-testid="list-row"][data-row-key="${ns}/${name}"]`);

describe('every action lands on the context shown', () => {
  it('a selection does not survive a switch, and nothing is deleted in the other context', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openApp();
    await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
    await page.getByTestId('nav-item-pods').click();
    for (const name of ['p1', 'p2']) {
      await row(page, namespace, name).waitFor();
      await row(page, namespace, name).getByLabel(`Select ${namespace}/${name}`).check();
    }
    await page.getByTestId('selection-bar').getByText('2 pods selected').waitFor();

    await switchTo(page, 'lab-b');
    await connectedTo(page, 'lab-b');
    // The same names are listed again, now lab-b's, and none of them is selected.
    await row(page, namespace, 'p1').waitFor();
    expect(await page.getByTestId('selection-bar').count()).toBe(0);
    expect(exists(namespace, 'pod/p1') && exists(namespace, 'pod/p2')).toBe(true);

    // A bulk delete asked for here names the context it acts on.
    await row(page, namespace, 'p1').getByLabel(`Select ${namespace}/p1`).check();
    await page.getByRole('button', { name: /Delete Selected/ }).click();
    await expect.poll(() => page.getByTestId('pod-delete-modal').textContent()).toContain('in context lab-b');
    await themeShots(page, 'context-bulk-delete');
    await page.getByRole('button', { name: 'Cancel' }).click();
    expect(exists(namespace, 'pod/p1')).toBe(true);
  });

  it('an overview of lab-a then an unreachable context shows the failure, not lab-a figures', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openApp();
    const node = kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!;
    await page.getByTestId('cluster-overview').getByText(node).first().waitFor();

    await switchTo(page, 'lab-down');
    await page.getByTestId('cluster-cannot-connect').waitFor();
    expect(await fields(page, 'currentContext', 'clusterOverview', 'totalPodsCount')).toEqual(['lab-down', null, 0]);
    expect(await page.getByText(node).count()).toBe(0);
    await themeShots(page, 'context-unreachable');
  });

  it('the inspector holding edits asks before a palette switch, and keeping them stays on lab-a', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openApp();
    await page.evaluate(
      (ns) =>
        window.__lumavaneE2E!.clusterStore.getState().openInspector({
          kind: 'Deployment',
          name: 'web',
          namespace: ns,
          status: 'Active',
          data: { name: 'web', namespace: ns },
          initialTab: 'edit',
        }),
      namespace,
    );
    const editor = page.getByTestId('inspector-resource-editor-textarea');
    await expect
      .poll(() => editor.evaluate((el) => window.__lumavaneE2E!.codeEditorText(el) ?? ''))
      .toContain('replicas: 0');
    const live = await editor.evaluate((el) => window.__lumavaneE2E!.codeEditorText(el) ?? '');
    await editor.locator('.cm-content').fill(live.replace('replicas: 0', 'replicas: 3'));
    await expect.poll(() => fields(page, 'isInspectorEditDirty')).toEqual([true]);

    const palette = async () => {
      await page.keyboard.press('Control+k');
      await page.getByPlaceholder('Type a command, jump to resource, or switch context...').fill('lab-b');
      await page.getByRole('option', { name: /^lab-b/ }).click();
    };
    await palette();
    await page.getByTestId('inspector-discard-guard').waitFor();
    await page.getByRole('button', { name: 'Keep editing' }).click();
    expect(await fields(page, 'currentContext', 'isInspectorOpen')).toEqual(['lab-a', true]);

    await palette();
    await page.getByRole('button', { name: 'Discard changes' }).click();
    await connectedTo(page, 'lab-b');
    expect(await fields(page, 'isInspectorOpen')).toEqual([false]);
    expect(kubectl('', 'get', 'deployment/web', '-n', namespace, '-o', 'jsonpath={.spec.replicas}')).toBe('0');
  });

  it('an engine killed while lab-b is current comes back on lab-b, and the shell stays on lab-b', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge } = await openWorkspace(streamPage(kube.cluster, [kubeconfig]));
    await connectedTo(page, 'lab-a');
    await switchTo(page, 'lab-b');
    await connectedTo(page, 'lab-b');
    await page.evaluate(
      (ns) => window.__lumavaneE2E!.clusterStore.getState().openExecModal({ name: 'p1', namespace: ns }),
      namespace,
    );
    await expect.poll(() => page.getByTestId('exec-context').textContent()).toBe('context: lab-b');

    const before = bridge.enginePid();
    expect(before).toBeDefined();
    process.kill(before!, 'SIGKILL');
    await expect.poll(() => bridge.enginePid()).not.toBe(before);
    // The engine was asked back to the chosen context; the page never left it.
    await expect
      .poll(
        async () => ((await bridgeRpc('clusters.listContexts')).result as { currentContext?: string })?.currentContext,
      )
      .toBe('lab-b');
    await connectedTo(page, 'lab-b');
    expect(await fields(page, 'execModalPod')).toEqual([expect.objectContaining({ name: 'p1', context: 'lab-b' })]);
    expect(await page.getByTestId('exec-context').textContent()).toBe('context: lab-b');
    await themeShots(page, 'context-exec-after-restart');
  });

  it('a drift report of lab-a goes with a switch to lab-b, so nothing compared in lab-a is applied there', async (ctx) => {
    kube.skipWithout(ctx);
    const folder = path.join(scratch, 'manifests');
    mkdirSync(folder, { recursive: true });
    writeFileSync(
      path.join(folder, 'web.yaml'),
      `apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: drift-web\n  namespace: ${namespace}\ndata:\n  mode: desired\n`,
    );
    const page = await openApp();
    await page.getByTestId('nav-item-gitops').click();
    await page.getByTestId('gitops-manual-toggle').click();
    await page.getByTestId('gitops-source-path').fill(folder);
    await page.getByTestId('gitops-scan').click();
    await page.getByTestId('gitops-resource-row').first().waitFor();

    await switchTo(page, 'lab-b');
    await connectedTo(page, 'lab-b');
    await expect.poll(() => page.getByTestId('gitops-resource-row').count()).toBe(0);
    expect(await page.getByTestId('gitops-summary').count()).toBe(0);
    expect(exists(namespace, 'configmap/drift-web')).toBe(false);
  });

  it("View Jobs of a CronJob lists its own Jobs, not a same-named CronJob's in another namespace", async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openApp();
    await page.getByTestId('nav-item-jobs').click();
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().setJobsViewMode('cronjobs'));
    await row(page, namespace, 'nightly').waitFor();
    await row(page, other, 'nightly').waitFor();
    await row(page, namespace, 'nightly').getByRole('button', { name: 'Actions for nightly' }).click();
    await page.getByRole('menuitem', { name: /^View Jobs/ }).click();
    await page.getByTestId('job-owner-banner').getByText(`${namespace}/nightly`).waitFor();
    await row(page, namespace, 'nightly-here').waitFor();
    expect(await row(page, other, 'nightly-there').count()).toBe(0);
  });
});
