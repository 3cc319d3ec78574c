// The networking, configuration, storage and access lists in chromium through
// the bridge against the real engine and the local cluster: each screen lists
// objects of its kinds made here, ingress TLS states come from certificates
// made at test time, and the Gateway API from definitions this test applies.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { storedKubeconfig, themeShots } from './harness';
import { customResourceDefinition, installGatewayApi } from './crds';
import { openWorkspace, type Workspace } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { kubectlPatiently } from './patient-kubectl';

let workspace: Workspace | undefined;
let page: Page;
const tag = `lists-e2e-${process.pid}`;
const namespace = tag;
// RBAC names are checked only as path segments, so they may hold shell syntax.
const oddRole = `${tag};$(id)`;
const kube = clusterPerFile({ namespaces: [namespace], scratch: 'lists', setUp, tearDown });
const { kubectl, scratch } = kube;

const apply = (items: unknown[]) =>
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');

// A self-signed certificate for web.test valid for `days` from now (negative: already ended).
function certificate(name: string, days: number): { crt: string; key: string } {
  const key = path.join(scratch, `${name}.key`);
  const csr = path.join(scratch, `${name}.csr`);
  const crt = path.join(scratch, `${name}.crt`);
  const run = (...args: string[]) => {
    const r = spawnSync('openssl', args, { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`openssl ${args.join(' ')}: ${r.stderr}`);
  };
  run('req', '-new', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', csr, '-subj', '/CN=web.test');
  run('x509', '-req', '-in', csr, '-signkey', key, '-out', crt, '-days', String(days));
  const b64 = (file: string) => readFileSync(file).toString('base64');
  return { crt: b64(crt), key: b64(key) };
}

const tlsSecret = (name: string, days: number) => {
  const { crt, key } = certificate(name, days);
  return {
    apiVersion: 'v1',
    kind: 'Secret',
    metadata: { name, namespace },
    type: 'kubernetes.io/tls',
    data: { 'tls.crt': crt, 'tls.key': key },
  };
};

const ingress = (name: string, secretName: string) => ({
  apiVersion: 'networking.k8s.io/v1',
  kind: 'Ingress',
  metadata: { name, namespace },
  spec: {
    rules: [
      {
        host: `${name}.test`,
        http: {
          paths: [{ path: '/', pathType: 'Prefix', backend: { service: { name: 'web', port: { number: 80 } } } }],
        },
      },
    ],
    tls: [{ hosts: [`${name}.test`], secretName }],
  },
});

function createObjects() {
  installGatewayApi(kubectl);
  const gw = 'gateway.networking.k8s.io/v1';
  apply([
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'web', namespace },
      spec: { selector: { app: 'web' }, ports: [{ port: 80, targetPort: 8080 }] },
    },
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'db', namespace },
      spec: { clusterIP: 'None', selector: { 'app.kubernetes.io/name': 'db' }, ports: [{ port: 5432 }] },
    },
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'edge', namespace },
      spec: { type: 'NodePort', ports: [{ port: 443, targetPort: 8443 }] },
    },
    {
      apiVersion: 'v1',
      kind: 'Endpoints',
      metadata: { name: 'manual', namespace },
      subsets: [
        {
          addresses: [{ ip: '10.9.0.1' }],
          notReadyAddresses: [{ ip: '10.9.0.2' }],
          ports: [{ name: 'http', port: 80 }],
        },
      ],
    },
    {
      apiVersion: 'networking.k8s.io/v1',
      kind: 'NetworkPolicy',
      metadata: { name: 'deny-all', namespace },
      spec: { podSelector: {}, policyTypes: ['Ingress', 'Egress'] },
    },
    {
      apiVersion: 'networking.k8s.io/v1',
      kind: 'NetworkPolicy',
      metadata: { name: 'egress-only', namespace },
      spec: { podSelector: { matchLabels: { app: 'web' } }, policyTypes: ['Egress'] },
    },
    tlsSecret('tls-valid', 90),
    tlsSecret('tls-expiring', 10),
    tlsSecret('tls-expired', -1),
    ingress('valid', 'tls-valid'),
    ingress('expiring', 'tls-expiring'),
    ingress('expired', 'tls-expired'),
    ingress('missing', 'tls-absent'),
    {
      apiVersion: gw,
      kind: 'GatewayClass',
      metadata: { name: `${tag}-class` },
      spec: { controllerName: 'example.com/none' },
    },
    {
      apiVersion: gw,
      kind: 'Gateway',
      metadata: { name: 'edge', namespace },
      spec: { gatewayClassName: `${tag}-class`, listeners: [{ name: 'http', port: 80, protocol: 'HTTP' }] },
    },
    {
      apiVersion: gw,
      kind: 'HTTPRoute',
      metadata: { name: 'shop', namespace },
      spec: { parentRefs: [{ name: 'edge' }], hostnames: ['shop.test'], rules: [{}, {}] },
    },
    {
      apiVersion: 'v1',
      kind: 'ConfigMap',
      metadata: { name: 'settings', namespace },
      data: { mode: 'e2e', level: 'debug' },
    },
    { apiVersion: 'v1', kind: 'ConfigMap', metadata: { name: 'frozen', namespace }, data: { a: 'b' }, immutable: true },
    {
      apiVersion: 'v1',
      kind: 'Secret',
      metadata: { name: 'token', namespace },
      type: 'Opaque',
      stringData: { t: 'x' },
    },
    {
      apiVersion: 'v1',
      kind: 'PersistentVolume',
      metadata: { name: `${tag}-pv` },
      spec: { capacity: { storage: '1Gi' }, accessModes: ['ReadWriteOnce'], hostPath: { path: '/tmp/e2e' } },
    },
    {
      apiVersion: 'storage.k8s.io/v1',
      kind: 'StorageClass',
      metadata: { name: `${tag}-sc` },
      provisioner: 'example.com/none',
    },
    { apiVersion: 'v1', kind: 'ServiceAccount', metadata: { name: 'builder', namespace } },
    {
      apiVersion: 'v1',
      kind: 'ServiceAccount',
      metadata: { name: 'quiet', namespace },
      automountServiceAccountToken: false,
    },
    {
      apiVersion: 'rbac.authorization.k8s.io/v1',
      kind: 'Role',
      metadata: { name: 'reader', namespace },
      rules: [{ apiGroups: [''], resources: ['pods'], verbs: ['get', 'list'] }],
    },
    {
      apiVersion: 'rbac.authorization.k8s.io/v1',
      kind: 'RoleBinding',
      metadata: { name: 'reader-binding', namespace },
      roleRef: { apiGroup: 'rbac.authorization.k8s.io', kind: 'Role', name: 'reader' },
      subjects: [{ kind: 'ServiceAccount', name: 'builder', namespace }],
    },
    { apiVersion: 'v1', kind: 'Service', metadata: { name: 'doomed', namespace }, spec: { ports: [{ port: 81 }] } },
    customResourceDefinition({ group: `${tag}.example.com`, plural: 'widgets', kind: 'Widget', scope: 'Namespaced' }),
    {
      apiVersion: 'rbac.authorization.k8s.io/v1',
      kind: 'ClusterRole',
      metadata: { name: oddRole },
      rules: [{ apiGroups: [''], resources: ['nodes'], verbs: ['get'] }],
    },
  ]);
}

async function setUp() {
  createObjects();
  workspace = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    clipboard: true,
    until: 'connected',
  });
  page = workspace.page;
}

async function tearDown() {
  await workspace?.close();
  kubectl('', 'delete', 'clusterrole', oddRole, '--ignore-not-found');
  kubectl('', 'delete', 'crd', `widgets.${tag}.example.com`, '--ignore-not-found');
  kubectl('', 'delete', 'pv', `${tag}-pv`, '--ignore-not-found');
  kubectl('', 'delete', 'storageclass', `${tag}-sc`, '--ignore-not-found');
  kubectl('', 'delete', 'gatewayclass', `${tag}-class`, '--ignore-not-found');
}

async function selectNamespace(ns: string) {
  await page.evaluate((n) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(n), ns);
  await page.waitForFunction((n) => window.__lumavaneE2E!.clusterStore.getState().currentNamespace === n, ns);
}

// The sidebar shows every namespace on opening a screen; the test then narrows to its own.
async function openScreen(id: string, prefix: string) {
  await page.getByTestId(`nav-item-${id}`).click();
  await page.getByTestId(`${prefix}-list`).waitFor();
  await selectNamespace(namespace);
}

const rowKeys = (prefix: string) =>
  page
    .getByTestId(`${prefix}-list`)
    .getByTestId('list-row')
    .evaluateAll((rows) => rows.map((r) => r.getAttribute('data-row-key')));

const row = (prefix: string, key: string) =>
  page.getByTestId(`${prefix}-list`).locator(`[data-testid="list-row"][data-row-key="${key}"]`);

const screenshots = (name: string) => themeShots(page, name);

describe('resource lists in the browser', () => {
  it('Services, Endpoints and Network Policies list their objects', async (ctx) => {
    kube.skipWithout(ctx);
    await openScreen('services', 'services');
    await expect
      .poll(() => rowKeys('services'))
      .toEqual([`${namespace}/db`, `${namespace}/doomed`, `${namespace}/edge`, `${namespace}/web`]);
    await expect.poll(() => row('services', `${namespace}/db`).textContent()).toContain('headless');
    expect(await row('services', `${namespace}/db`).textContent()).toContain('name=db');
    expect(await row('services', `${namespace}/edge`).textContent()).toContain('NodePort');
    await page.getByTestId('pill-NodePort').click();
    expect(await rowKeys('services')).toEqual([`${namespace}/edge`]);
    await page.getByTestId('pill-all').click();
    await screenshots('services');

    await openScreen('endpoints', 'endpoints');
    await expect.poll(() => rowKeys('endpoints')).toContain(`${namespace}/manual`);
    await page.getByTestId('pill-not-ready').click();
    expect(await rowKeys('endpoints')).toEqual([`${namespace}/manual`]);
    await page.getByTestId('pill-all').click();
    await screenshots('endpoints');

    await openScreen('networkpolicies', 'network-policies');
    await expect.poll(() => rowKeys('network-policies')).toEqual([`${namespace}/deny-all`, `${namespace}/egress-only`]);
    const deny = await row('network-policies', `${namespace}/deny-all`).textContent();
    expect(deny).toContain('deny all ingress');
    expect(deny).toContain('deny all egress');
    expect(await row('network-policies', `${namespace}/egress-only`).textContent()).toContain('not evaluated');
    await screenshots('network-policies');
  });

  it('networking counts arrive for the namespace chosen last after two quick namespace changes', async (ctx) => {
    kube.skipWithout(ctx);
    await page.evaluate((ns) => {
      const store = window.__lumavaneE2E!.clusterStore;
      store.setState({ networkingCounts: null, isNetworkingCountsLoading: false });
      store.getState().setCurrentNamespace('default');
      store.getState().setCurrentNamespace(ns);
    }, namespace);
    const counts = () =>
      page.evaluate(() => {
        const s = window.__lumavaneE2E!.clusterStore.getState();
        return s.isNetworkingCountsLoading ? null : ((s.networkingCounts as { services?: number } | null) ?? null);
      });
    await expect.poll(counts).not.toBeNull();
    // The counts are of the namespace chosen last, which only this file changes.
    const ours = JSON.parse(kubectl('', 'get', 'services', '-n', namespace, '-o', 'json')).items.length;
    expect(ours).toBeGreaterThan(0);
    expect((await counts())!.services).toBe(ours);
  });

  it('Ingresses show the TLS check of certificates made now, and the Gateway API its resources', async (ctx) => {
    kube.skipWithout(ctx);
    await openScreen('ingresses', 'ingresses');
    const tls = async (name: string) => (await row('ingresses', `${namespace}/${name}`).textContent()) ?? '';
    await expect.poll(() => rowKeys('ingresses')).toHaveLength(4);
    // The rows may come first from the watch the sidebar holds for its count,
    // which reads no secrets; the screen's own read brings the checks.
    await expect.poll(() => tls('valid')).toContain('Valid tls-valid');
    expect(await tls('expiring')).toContain('Expiring tls-expiring');
    expect(await tls('expired')).toContain('Expired tls-expired');
    expect(await tls('missing')).toContain('Missing tls-absent');
    await screenshots('ingresses');

    await page.getByRole('tab', { name: /Gateway API/ }).click();
    await page.getByTestId('gateways-list').waitFor();
    await expect.poll(() => rowKeys('gateways')).toEqual([`Gateway/${namespace}/edge`, `HTTPRoute/${namespace}/shop`]);
    expect(await row('gateways', `Gateway/${namespace}/edge`).textContent()).toContain('1 listener');
    expect(await row('gateways', `HTTPRoute/${namespace}/shop`).textContent()).toContain('2 rules');
    await selectNamespace('all');
    await expect.poll(() => rowKeys('gateways')).toContain(`GatewayClass//${tag}-class`);
    expect(await row('gateways', `GatewayClass//${tag}-class`).textContent()).toContain('Cluster Scope');
    await screenshots('gateways');
  });

  it('configuration, storage and access lists show their objects', async (ctx) => {
    kube.skipWithout(ctx);
    await openScreen('configmaps', 'configmaps');
    await expect.poll(() => rowKeys('configmaps')).toContain(`${namespace}/settings`);
    expect(await row('configmaps', `${namespace}/frozen`).textContent()).toContain('Immutable');
    await screenshots('configmaps');

    await openScreen('secrets', 'secrets');
    await expect.poll(() => rowKeys('secrets')).toContain(`${namespace}/token`);
    await expect.poll(() => page.getByTestId('pill-kubernetes.io/tls').textContent()).toBe('TLS3');
    await screenshots('secrets');

    await openScreen('persistentvolumes', 'persistentvolumes');
    await expect.poll(() => rowKeys('persistentvolumes')).toContain(`/${tag}-pv`);
    await screenshots('persistentvolumes');

    await openScreen('storageclasses', 'storageclasses');
    await expect.poll(() => rowKeys('storageclasses')).toContain(`/${tag}-sc`);
    await screenshots('storageclasses');

    await openScreen('serviceaccounts', 'serviceaccounts');
    await expect.poll(() => rowKeys('serviceaccounts')).toContain(`${namespace}/quiet`);
    expect(await row('serviceaccounts', `${namespace}/quiet`).textContent()).toContain('Automount off');
    await screenshots('serviceaccounts');

    await openScreen('crds', 'crds');
    await expect.poll(() => rowKeys('crds')).toContain('/gateways.gateway.networking.k8s.io');
    await screenshots('crds');
  });

  it('Roles & Bindings keep cluster roles in a namespace and copy quoted describe commands', async (ctx) => {
    kube.skipWithout(ctx);
    await openScreen('rbac', 'rbac');
    await expect.poll(() => rowKeys('rbac')).toContain(`ClusterRole//${oddRole}`);
    expect(await rowKeys('rbac')).toEqual(
      expect.arrayContaining([`Role/${namespace}/reader`, `RoleBinding/${namespace}/reader-binding`]),
    );
    await row('rbac', `ClusterRole//${oddRole}`)
      .getByRole('button', { name: `Copy kubectl describe for ${oddRole}` })
      .click();
    await expect
      .poll(() => page.evaluate(() => navigator.clipboard.readText()))
      .toBe(
        `kubectl --context lumavane-admin --kubeconfig ${storedKubeconfig(workspace!.bridge.home)} describe clusterrole '${oddRole}'`,
      );
    await screenshots('rbac');
  });

  // Per screen: the row's edit opens the inspector's edit tab, and its delete
  // goes through the guarded delete dialog, after which the list no longer holds it.
  const ns = namespace;
  it.for<readonly [string, string, string, string, string, readonly string[] | null]>([
    ['services', 'services', 'Service', `${ns}/doomed`, 'doomed', ['service', 'doomed', '-n', ns]],
    ['endpoints', 'endpoints', 'Endpoints', `${ns}/manual`, 'manual', ['endpoints', 'manual', '-n', ns]],
    [
      'networkpolicies',
      'network-policies',
      'NetworkPolicy',
      `${ns}/egress-only`,
      'egress-only',
      ['networkpolicy', 'egress-only', '-n', ns],
    ],
    ['ingresses', 'ingresses', 'Ingress', `${ns}/missing`, 'missing', ['ingress', 'missing', '-n', ns]],
    ['ingresses', 'gateways', 'HTTPRoute', `HTTPRoute/${ns}/shop`, 'shop', ['httproute', 'shop', '-n', ns]],
    ['configmaps', 'configmaps', 'ConfigMap', `${ns}/settings`, 'settings', null],
    ['secrets', 'secrets', 'Secret', `${ns}/token`, 'token', null],
    ['persistentvolumes', 'persistentvolumes', 'PersistentVolume', `/${tag}-pv`, `${tag}-pv`, ['pv', `${tag}-pv`]],
    ['storageclasses', 'storageclasses', 'StorageClass', `/${tag}-sc`, `${tag}-sc`, ['storageclass', `${tag}-sc`]],
    [
      'serviceaccounts',
      'serviceaccounts',
      'ServiceAccount',
      `${ns}/quiet`,
      'quiet',
      ['serviceaccount', 'quiet', '-n', ns],
    ],
    ['rbac', 'rbac', 'ClusterRole', `ClusterRole//${oddRole}`, oddRole, ['clusterrole', oddRole]],
    [
      'crds',
      'crds',
      'CustomResourceDefinition',
      `/widgets.${tag}.example.com`,
      `widgets.${tag}.example.com`,
      ['crd', `widgets.${tag}.example.com`],
    ],
  ])('%s / %s: edit and delete %s', async ([nav, prefix, kind, key, name, getArgs], ctx) => {
    kube.skipWithout(ctx);
    await openScreen(nav, nav === 'ingresses' ? 'ingresses' : prefix);
    if (prefix === 'gateways') {
      await page.getByRole('tab', { name: /Gateway API/ }).click();
      await page.getByTestId('gateways-list').waitFor();
    }
    const target = row(prefix, key);
    await target.waitFor();
    await target.getByRole('button', { name: `Edit ${name}` }).click();
    await expect
      .poll(() => page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().selectedResource))
      .toMatchObject({ kind, name, initialTab: 'edit' });
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().closeInspector());
    if (!getArgs) {
      expect(await target.getByRole('button', { name: `Delete ${name}` }).count()).toBe(0);
      return;
    }
    await target.getByRole('button', { name: `Delete ${name}` }).click();
    const dialog = page.getByTestId('delete-resource-modal');
    await dialog.getByLabel('Type resource name to confirm deletion').fill(name);
    await dialog.getByTestId('delete-resource-confirm').click();
    await dialog.waitFor({ state: 'detached' });
    // The store folds a reload into one already in flight, which may have left
    // before the delete; a refresh of the list (as its user would) then shows it.
    const refresh = page.getByTestId(`${prefix}-list`).getByRole('button', { name: /^Refresh / });
    await expect
      .poll(
        async () => {
          const keys = await rowKeys(prefix);
          if (keys.includes(key) && (await refresh.isEnabled())) await refresh.click();
          return keys;
        },
        { interval: 1_000 },
      )
      .not.toContain(key);
    const gone = kubectlPatiently(['--kubeconfig', kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!, 'get', ...getArgs]);
    expect(gone.stderr).toMatch(/NotFound|not found/);
  });

  it('creates a Service through the editor from the list', async (ctx) => {
    kube.skipWithout(ctx);
    await openScreen('services', 'services');
    await page.getByTestId('services-create').click();
    const editor = page.getByTestId('resource-editor-modal');
    const text = editor.getByTestId('resource-editor-textarea');
    await expect
      .poll(() => text.evaluate((el) => window.__lumavaneE2E!.codeEditorText(el)))
      .toContain(`namespace: ${namespace}`);
    await text
      .locator('.cm-content')
      .fill(
        [
          'apiVersion: v1',
          'kind: Service',
          'metadata:',
          '  name: made-here',
          `  namespace: ${namespace}`,
          'spec:',
          '  ports:',
          '    - port: 82',
          '',
        ].join('\n'),
      );
    await editor.getByTestId('resource-editor-apply').click();
    await editor.waitFor({ state: 'detached' });
    await expect.poll(() => rowKeys('services')).toContain(`${namespace}/made-here`);
  });
});
