// Lists that follow their watches, in chromium through the bridge against the
// real engine and a cluster of this file's own (its API server is stopped
// here): a kubectl change shows on each list screen without the list being
// read again, an idle screen reads nothing, and while the API server is away
// every place that shows the context says it is not current, until it is
// back and all is current again without a click.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { customResourceDefinition, crdName } from './crds';
import { clusterPerFile } from './file-cluster';
import { recordRpcMethods, repoDir, themeShots } from './harness';
import { patience } from './patience';
import { openWorkspace, type Workspace } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const tag = `live-e2e-${process.pid}`;
const namespace = tag;
const crd = { group: `${tag}.example.com`, plural: 'gadgets', kind: 'Gadget', scope: 'Namespaced' } as const;
const kube = clusterPerFile({ own: true, namespaces: [namespace], scratch: 'live', setUp, tearDown });
const { kubectl } = kube;

let workspace: Workspace | undefined;
let page: Page;
let methods: string[] = [];

const apply = (item: unknown) => kubectl(JSON.stringify(item), 'apply', '-f', '-');
const meta = (name: string) => ({ name, namespace });
const labels = { app: 'live' };
const podTemplate = {
  metadata: { labels },
  spec: { containers: [{ name: 'app', image: 'registry.invalid/live:1' }] },
};

async function setUp() {
  // The Pods screen reads its list again whenever it holds no pod at all.
  apply({ apiVersion: 'v1', kind: 'Pod', metadata: meta('keeper'), spec: podTemplate.spec });
  workspace = await openWorkspace({ kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!], until: 'connected' });
  page = workspace.page;
  methods = recordRpcMethods(page);
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
}

async function tearDown() {
  await workspace?.close();
  for (const [kind, name] of [
    ['storageclass', `${tag}-sc`],
    ['pv', `${tag}-pv`],
    ['crd', crdName(crd)],
  ]) {
    kubectl('', 'delete', kind!, name!, '--ignore-not-found', '--wait=false');
  }
}

// The cluster's env file, for the API server script (the harness keeps only its values).
function envFile(): string {
  const file = path.join(kube.scratch, 'cluster.env');
  const quoted = (v: string) => `'${v.replaceAll("'", "'\\''")}'`;
  writeFileSync(
    file,
    Object.entries(kube.cluster.env)
      .map(([k, v]) => `${k}=${quoted(v)}`)
      .join('\n') + '\n',
  );
  return file;
}

function apiserver(action: 'stop' | 'start') {
  const run = spawnSync(path.join(repoDir, 'testing', 'cluster', 'apiserver'), [action, envFile()], {
    encoding: 'utf8',
    timeout: 3 * patience,
  });
  if (run.status !== 0) throw new Error(`apiserver ${action}: ${run.stderr}`);
}

interface ScreenCase {
  nav: string;
  method: string;
  key: string;
  make: () => unknown;
  remove: string[];
}

const screens: ScreenCase[] = [
  {
    nav: 'pods',
    method: 'pods.list',
    key: `${namespace}/live-pod`,
    make: () => apply({ apiVersion: 'v1', kind: 'Pod', metadata: meta('live-pod'), spec: podTemplate.spec }),
    remove: ['pod', 'live-pod', '-n', namespace, '--grace-period=0', '--force'],
  },
  {
    nav: 'deployments',
    method: 'deployments.list',
    key: `${namespace}/live-web`,
    make: () =>
      apply({
        apiVersion: 'apps/v1',
        kind: 'Deployment',
        metadata: meta('live-web'),
        spec: { replicas: 0, selector: { matchLabels: labels }, template: podTemplate },
      }),
    remove: ['deployment', 'live-web', '-n', namespace],
  },
  {
    nav: 'statefulsets',
    method: 'statefulsets.list',
    key: `${namespace}/live-db`,
    make: () =>
      apply({
        apiVersion: 'apps/v1',
        kind: 'StatefulSet',
        metadata: meta('live-db'),
        spec: { replicas: 0, serviceName: 'live-db', selector: { matchLabels: labels }, template: podTemplate },
      }),
    remove: ['statefulset', 'live-db', '-n', namespace],
  },
  {
    nav: 'daemonsets',
    method: 'daemonsets.list',
    key: `${namespace}/live-agent`,
    make: () =>
      apply({
        apiVersion: 'apps/v1',
        kind: 'DaemonSet',
        metadata: meta('live-agent'),
        spec: {
          selector: { matchLabels: labels },
          template: { ...podTemplate, spec: { ...podTemplate.spec, nodeSelector: { [tag]: 'none' } } },
        },
      }),
    remove: ['daemonset', 'live-agent', '-n', namespace],
  },
  {
    nav: 'replicasets',
    method: 'replicasets.list',
    key: `${namespace}/live-rs`,
    make: () =>
      apply({
        apiVersion: 'apps/v1',
        kind: 'ReplicaSet',
        metadata: meta('live-rs'),
        spec: { replicas: 0, selector: { matchLabels: labels }, template: podTemplate },
      }),
    remove: ['replicaset', 'live-rs', '-n', namespace],
  },
  {
    nav: 'jobs',
    method: 'jobs.list',
    key: `${namespace}/live-job`,
    make: () => kubectl('', 'create', 'job', 'live-job', '--image=registry.invalid/live:1', '-n', namespace),
    remove: ['job', 'live-job', '-n', namespace],
  },
  {
    nav: 'services',
    method: 'services.list',
    key: `${namespace}/live-svc`,
    make: () => kubectl('', 'create', 'service', 'clusterip', 'live-svc', '--tcp=80:80', '-n', namespace),
    remove: ['service', 'live-svc', '-n', namespace],
  },
  {
    nav: 'networkpolicies',
    method: 'networkpolicies.list',
    key: `${namespace}/live-deny`,
    make: () =>
      apply({
        apiVersion: 'networking.k8s.io/v1',
        kind: 'NetworkPolicy',
        metadata: meta('live-deny'),
        spec: { podSelector: {}, policyTypes: ['Ingress'] },
      }),
    remove: ['networkpolicy', 'live-deny', '-n', namespace],
  },
  {
    nav: 'configmaps',
    method: 'configmaps.list',
    key: `${namespace}/live-cm`,
    make: () => kubectl('', 'create', 'configmap', 'live-cm', '--from-literal=a=b', '-n', namespace),
    remove: ['configmap', 'live-cm', '-n', namespace],
  },
  {
    nav: 'secrets',
    method: 'secrets.list',
    key: `${namespace}/live-secret`,
    make: () => kubectl('', 'create', 'secret', 'generic', 'live-secret', '--from-literal=a=b', '-n', namespace),
    remove: ['secret', 'live-secret', '-n', namespace],
  },
  {
    nav: 'serviceaccounts',
    method: 'serviceaccounts.list',
    key: `${namespace}/live-sa`,
    make: () => kubectl('', 'create', 'serviceaccount', 'live-sa', '-n', namespace),
    remove: ['serviceaccount', 'live-sa', '-n', namespace],
  },
  {
    nav: 'rbac',
    method: 'rbac.list',
    key: `Role/${namespace}/live-role`,
    make: () => kubectl('', 'create', 'role', 'live-role', '--verb=get', '--resource=pods', '-n', namespace),
    remove: ['role', 'live-role', '-n', namespace],
  },
  {
    nav: 'storageclasses',
    method: 'storageclasses.list',
    key: `/${tag}-sc`,
    make: () =>
      apply({
        apiVersion: 'storage.k8s.io/v1',
        kind: 'StorageClass',
        metadata: { name: `${tag}-sc` },
        provisioner: 'example.com/none',
      }),
    remove: ['storageclass', `${tag}-sc`],
  },
  {
    nav: 'persistentvolumes',
    method: 'persistentvolumes.list',
    key: `/${tag}-pv`,
    make: () =>
      apply({
        apiVersion: 'v1',
        kind: 'PersistentVolume',
        metadata: { name: `${tag}-pv` },
        spec: { capacity: { storage: '1Gi' }, accessModes: ['ReadWriteOnce'], hostPath: { path: '/tmp/live-e2e' } },
      }),
    remove: ['pv', `${tag}-pv`],
  },
  {
    nav: 'crds',
    method: 'crds.list',
    key: `/${crdName(crd)}`,
    make: () => apply(customResourceDefinition(crd)),
    remove: ['crd', crdName(crd)],
  },
];

const row = (key: string) => page.locator(`[data-testid="list-row"][data-row-key="${key}"]`);
const listCalls = (method: string, from: number) => methods.slice(from).filter((m) => m === method);

// Pictures at the two widths the screens are checked at, when asked for.
async function shots(name: string) {
  if (!process.env.LUMAVANE_E2E_SHOTS) return;
  for (const width of [1280, 1024]) {
    await page.setViewportSize({ width, height: 800 });
    await themeShots(page, `${name}-${width}`);
  }
}

// The screen is open and its one read has landed.
async function openScreen(nav: string) {
  await page.getByTestId(`nav-item-${nav}`).click();
  await page.getByTestId('list-footer').waitFor();
}

describe('lists that follow their watches', () => {
  it.for(screens)('$nav shows a kubectl change without reading its list again', async (screen, ctx) => {
    kube.skipWithout(ctx);
    await openScreen(screen.nav);
    await expect.poll(() => listCalls(screen.method, 0).length).toBeGreaterThan(0);
    const from = methods.length;
    screen.make();
    await row(screen.key).waitFor({ timeout: patience });
    kubectl('', 'delete', ...screen.remove, '--wait=false');
    await row(screen.key).waitFor({ state: 'detached', timeout: patience });
    expect(listCalls(screen.method, from)).toEqual([]);
  });

  it('an idle list screen asks for no list after its first read', async (ctx) => {
    kube.skipWithout(ctx);
    await openScreen('configmaps');
    await expect.poll(() => listCalls('configmaps.list', 0).length).toBeGreaterThan(0);
    const from = methods.length;
    // An observation window: the re-reads this replaces came every second.
    await page.waitForTimeout(4000);
    expect(methods.slice(from).filter((m) => m.endsWith('.list'))).toEqual([]);
  });

  it('says everywhere that the context is not current while its API server is away, and is current again without a click', async (ctx) => {
    kube.skipWithout(ctx);
    kubectl('', 'create', 'configmap', 'kept', '--from-literal=a=b', '-n', namespace);
    await openScreen('deployments');
    kubectl('', 'create', 'deployment', 'kept', '--image=registry.invalid/live:1', '--replicas=0', '-n', namespace);
    await row(`${namespace}/kept`).waitFor({ timeout: patience });

    const status = page.getByTestId('status-connection');
    const header = page.getByTestId('context-switcher-trigger');
    const notCurrent = /^Not current — the cluster could not be reached since .+; retrying$/;
    apiserver('stop');
    try {
      await expect.poll(() => status.textContent()).toContain('Offline');
      await expect.poll(() => header.getAttribute('aria-label')).toContain('status offline');
      await expect.poll(() => page.getByTestId('list-not-current').textContent()).toMatch(notCurrent);
      expect(await page.getByTestId('list-footer-not-current').textContent()).toMatch(notCurrent);
      // The rows stay, as last seen; it is the context, not "no cluster".
      expect(await row(`${namespace}/kept`).count()).toBe(1);
      expect(await page.getByText('No Cluster Connected').count()).toBe(0);
      await shots('live-deployments-not-current');

      await page.getByRole('button', { name: 'Refresh deployments' }).click();
      await page
        .locator('[data-sonner-toast]', { hasText: 'Could not refresh deployment telemetry' })
        .first()
        .waitFor();
      expect(await page.locator('[data-sonner-toast]', { hasText: 'Refreshed deployment telemetry' }).count()).toBe(0);

      // The Overview keeps the figures it read, and says they are not current.
      await page.getByTestId('nav-item-overview').click();
      await expect.poll(() => page.getByTestId('overview-not-current').textContent()).toMatch(notCurrent);
      expect(await page.getByTestId('overview-status-chip').textContent()).toContain('Offline');
      await shots('live-overview-not-current');
    } finally {
      apiserver('start');
    }
    await expect.poll(() => status.textContent()).toContain('Connected');
    await expect.poll(() => page.getByTestId('overview-status-chip').textContent()).toContain('Active');
    expect(await page.getByTestId('overview-not-current').count()).toBe(0);
    await openScreen('deployments');
    await row(`${namespace}/kept`).waitFor();
    await expect.poll(() => page.getByTestId('list-not-current').count()).toBe(0);
    expect(await page.getByTestId('list-footer-not-current').count()).toBe(0);
    expect(await header.getAttribute('aria-label')).toContain('status connected');
  });
});
