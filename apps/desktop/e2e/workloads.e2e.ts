// The workload screens and their action dialogs in chromium through the
// bridge, against the real engine and the local cluster: each change goes
// through its dialog, and the cluster's state is read back with kubectl.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { storedKubeconfig } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const namespace = `workloads-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], setUp: createObjects });
const { kubectl } = kube;
const get = (resource: string, path: string) => kubectl('', 'get', resource, '-n', namespace, '-o', `jsonpath=${path}`);
const exists = (resource: string) =>
  kubectl('', 'get', resource, '-n', namespace, '--ignore-not-found', '-o', 'name').trim() !== '';

const podTemplate = (app: string) => ({
  metadata: { labels: { app } },
  spec: {
    tolerations: [{ operator: 'Exists' }],
    containers: [{ name: 'app', image: `registry.example/${app}:1` }],
  },
});
const selector = (app: string) => ({ matchLabels: { app } });
const job = (name: string) => ({
  apiVersion: 'batch/v1',
  kind: 'Job',
  metadata: { name, namespace },
  spec: {
    template: {
      spec: {
        restartPolicy: 'Never',
        tolerations: [{ operator: 'Exists' }],
        containers: [{ name: 'run', image: 'registry.example/run:1' }],
      },
    },
  },
});

function createObjects() {
  const items = [
    {
      apiVersion: 'apps/v1',
      kind: 'Deployment',
      metadata: { name: 'web', namespace },
      spec: { replicas: 1, selector: selector('web'), template: podTemplate('web') },
    },
    ...['db-a', 'db-b'].map((name) => ({
      apiVersion: 'apps/v1',
      kind: 'StatefulSet',
      metadata: { name, namespace },
      spec: { replicas: 1, serviceName: name, selector: selector(name), template: podTemplate(name) },
    })),
    {
      apiVersion: 'apps/v1',
      kind: 'DaemonSet',
      metadata: { name: 'agent', namespace },
      spec: { selector: selector('agent'), template: podTemplate('agent') },
    },
    job('j1'),
    job('j2'),
    ...['lone', 'p1', 'p2'].map((name) => ({
      apiVersion: 'v1',
      kind: 'Pod',
      metadata: { name, namespace },
      spec: podTemplate(name).spec,
    })),
    {
      apiVersion: 'batch/v1',
      kind: 'CronJob',
      metadata: { name: 'backup', namespace },
      spec: { schedule: '0 0 1 1 *', jobTemplate: { spec: job('x').spec } },
    },
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
}

const openWorkspace = workspacePerTest();

// How the offered commands start: aimed at the admin context in the engine's copy of its kubeconfig.
let kubectlAt = '';

// The app on the admin context, scoped to this test's namespace, with the given tab open.
async function openTab(tab: string): Promise<Page> {
  const { page, bridge } = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    clipboard: true,
    until: 'connected',
  });
  kubectlAt = `kubectl --context lumavane-admin --kubeconfig ${storedKubeconfig(bridge.home)}`;
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
  await page.getByTestId(`nav-item-${tab}`).click();
  return page;
}

const row = (page: Page, name: string) => page.locator(`[data-testid="list-row"][data-row-key="${namespace}/${name}"]`);

async function menuAction(page: Page, name: string, title: string) {
  await row(page, name).waitFor();
  await row(page, name)
    .getByRole('button', { name: `Actions for ${name}` })
    .click();
  await page.getByRole('menuitem', { name: new RegExp(`^${title}`) }).click();
}

describe('workload screens and action dialogs', () => {
  it('scales, restarts and deletes a Deployment through the action dialog', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openTab('deployments');
    const dialog = page.getByTestId('workload-action-modal');

    await menuAction(page, 'web', 'Scale Replicas');
    await dialog.getByRole('heading', { name: 'Scale Deployment' }).waitFor();
    await dialog.getByTestId('workload-replicas-input').fill('3');
    expect(await dialog.getByTestId('workload-kubectl-command').textContent()).toBe(
      `${kubectlAt} scale deployment/web --replicas=3 -n ${namespace}`,
    );
    await dialog.getByTestId('workload-action-confirm').click();
    await page.getByText('Deployment web scaled to 3 replicas').waitFor();
    await dialog.waitFor({ state: 'detached' });
    expect(get('deployment/web', '{.spec.replicas}')).toBe('3');

    await menuAction(page, 'web', 'Restart Rollout');
    await dialog.getByText(/Kubernetes creates a new ReplicaSet and replaces pods/).waitFor();
    await dialog.getByTestId('workload-action-confirm').click();
    await page.getByText('Restart triggered for Deployment web').waitFor();
    expect(
      get('deployment/web', '{.spec.template.metadata.annotations.kubectl\\.kubernetes\\.io/restartedAt}'),
    ).not.toBe('');

    await menuAction(page, 'web', 'Delete Deployment');
    await dialog
      .getByText('Deleting this Deployment also removes its ReplicaSets and Pods. This action cannot be undone.')
      .waitFor();
    await dialog.getByTestId('workload-action-confirm').click();
    await page.getByText('Deployment web deleted').waitFor();
    await expect.poll(() => exists('deployment/web')).toBe(false);
    await row(page, 'web').waitFor({ state: 'detached' });
  });

  it('restarts two StatefulSets and a DaemonSet, then bulk-deletes Jobs', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openTab('statefulsets');
    await row(page, 'db-a').waitFor();
    await page.getByRole('checkbox', { name: `Select ${namespace}/db-a` }).check();
    await page.getByRole('checkbox', { name: `Select ${namespace}/db-b` }).check();
    await page.getByTestId('selection-bar').getByText('2 StatefulSets selected').waitFor();
    await page.getByRole('button', { name: 'Restart Selected' }).click();
    const bulk = page.getByTestId('bulk-workload-action-modal');
    await bulk.getByText('Restart 2 StatefulSets').waitFor();
    expect(await bulk.getByTestId('bulk-workload-kubectl-command').textContent()).toBe(
      `${kubectlAt} rollout restart statefulset/db-a -n ${namespace}\n${kubectlAt} rollout restart statefulset/db-b -n ${namespace}`,
    );
    await bulk.getByTestId('bulk-workload-action-confirm').click();
    await page.getByText('Restarted 2 StatefulSets').waitFor();
    await bulk.waitFor({ state: 'detached' });
    await page.getByTestId('selection-bar').waitFor({ state: 'detached' });
    for (const name of ['db-a', 'db-b'])
      expect(
        get(`statefulset/${name}`, '{.spec.template.metadata.annotations.kubectl\\.kubernetes\\.io/restartedAt}'),
      ).not.toBe('');

    await page.getByTestId('nav-item-daemonsets').click();
    await menuAction(page, 'agent', 'Restart Rollout');
    const dialog = page.getByTestId('workload-action-modal');
    await dialog.getByText(/This DaemonSet uses RollingUpdate with max unavailable 1 and max surge 0/).waitFor();
    await dialog.getByTestId('workload-action-confirm').click();
    await page.getByText('Restart triggered for DaemonSet agent').waitFor();
    expect(
      get('daemonset/agent', '{.spec.template.metadata.annotations.kubectl\\.kubernetes\\.io/restartedAt}'),
    ).not.toBe('');

    await page.getByTestId('nav-item-jobs').click();
    await row(page, 'j1').waitFor();
    await page.getByRole('checkbox', { name: `Select ${namespace}/j1` }).check();
    await page.getByRole('checkbox', { name: `Select ${namespace}/j2` }).check();
    await page.getByRole('button', { name: 'Delete Selected' }).click();
    await bulk.getByText('Delete 2 Jobs').waitFor();
    expect(await bulk.getByTestId('bulk-workload-kubectl-command').textContent()).toBe(
      `${kubectlAt} delete job j1 j2 -n ${namespace}`,
    );
    await bulk.getByTestId('bulk-workload-action-confirm').click();
    await page.getByText('Deleted 2 Jobs').waitFor();
    await expect.poll(() => exists('job/j1') || exists('job/j2')).toBe(false);
  });

  it('suspends, resumes and triggers a CronJob', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openTab('jobs');
    await page.getByTestId('jobs-mode-cronjobs').click();
    const dialog = page.getByTestId('workload-action-modal');

    await menuAction(page, 'backup', 'Suspend Schedule');
    await dialog
      .getByText('Stops this CronJob from creating new Jobs. Already running Jobs continue until they finish.')
      .waitFor();
    await dialog.getByTestId('workload-action-confirm').click();
    await page.getByText('Suspended CronJob backup').waitFor();
    expect(get('cronjob/backup', '{.spec.suspend}')).toBe('true');

    await menuAction(page, 'backup', 'Resume Schedule');
    expect(await dialog.getByTestId('workload-kubectl-command').textContent()).toBe(
      `${kubectlAt} patch cronjob/backup --type merge -p '{"spec":{"suspend":false}}' -n ${namespace}`,
    );
    await dialog.getByTestId('workload-action-confirm').click();
    await page.getByText('Resumed CronJob backup').waitFor();
    expect(get('cronjob/backup', '{.spec.suspend}')).toBe('false');

    await menuAction(page, 'backup', 'Trigger Now');
    await dialog.getByTestId('workload-action-confirm').click();
    const toast = page.getByText(/^Created Job backup-\S+ from CronJob backup$/);
    await toast.waitFor();
    const jobName = /^Created Job (\S+) from/.exec((await toast.textContent())!)![1]!;
    expect(get(`job/${jobName}`, '{.metadata.ownerReferences[0].name}')).toBe('backup');
  });

  it('restarts a pod and force-deletes two through the pod confirmations', async (ctx) => {
    kube.skipWithout(ctx);
    const uid = get('pod/lone', '{.metadata.uid}');
    const page = await openTab('pods');
    await menuAction(page, 'lone', 'Restart Pod');
    const restart = page.getByTestId('pod-restart-modal');
    await restart
      .getByText(
        `Are you sure you want to restart pod lone in namespace ${namespace} of context lumavane-admin? Lumavane deletes the pod and lets its controller recreate it.`,
      )
      .waitFor();
    await restart.getByTestId('pod-restart-confirm').click();
    await page.getByText('Pod lone restarted successfully').waitFor();
    await expect.poll(() => exists('pod/lone') && get('pod/lone', '{.metadata.uid}') !== uid).toBe(true);

    await page.getByRole('checkbox', { name: `Select ${namespace}/p1` }).check();
    await page.getByRole('checkbox', { name: `Select ${namespace}/p2` }).check();
    await page.getByRole('button', { name: /Delete Selected/ }).click();
    const remove = page.getByTestId('pod-delete-modal');
    await remove.getByRole('heading', { name: 'Delete 2 Selected Pods' }).waitFor();
    await remove.getByText('Force delete immediately (0-second grace period)').click();
    await remove.getByRole('button', { name: 'Delete 2 Pods' }).click();
    await page.getByText('Successfully deleted 2 pods').waitFor();
    await expect.poll(() => exists('pod/p1') || exists('pod/p2')).toBe(false);
  });
});
