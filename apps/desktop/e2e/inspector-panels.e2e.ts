// Every inspector panel on a real object of its kind, in chromium through the
// bridge against the real engine and the local cluster: the objects are made
// here, the user opens each one from its screen, and what the panel shows is
// compared with the object as kubectl reads it back. Every tab of the drawer
// is opened and must come up without an error.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import {
  enterWorkspace,
  kubectlAs,
  launchBrowser,
  missingPieces,
  removeProfile,
  startBridge,
  startCluster,
  themeShots,
  type Bridge,
  type Browser,
  type Cluster,
} from './harness';
import { crdName, customResourceDefinition, gatewayCrd, gatewayKinds } from './crds';
import type {} from '@/lib/e2e/e2e-hooks';

let cluster: Cluster | undefined;
let clusterMissing = '';
let bridge: Bridge | undefined;
let browser: Browser | undefined;
let page: Page;
const ns = `panels-e2e-${process.pid}`;
// Cluster-scoped objects carry the same tag in their names.
const tag = ns;
const widgets = { group: `${tag}.example.com`, plural: 'widgets', kind: 'Widget', scope: 'Namespaced' } as const;
// The Gateway API definitions this file applied itself, so it removes only those.
let appliedGatewayCrds: string[] = [];
// Errors the page raised while the current case ran.
const pageErrors: string[] = [];

function kubectl(input: string, ...args: string[]): string {
  return kubectlAs(cluster!)(input, ...args);
}
const apply = (items: unknown[]) =>
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');

const labels = { tier: 'front', 'app.kubernetes.io/part-of': 'shop' };
const podSpec = (app: string) => ({
  metadata: { labels: { app, ...labels } },
  spec: {
    containers: [
      {
        name: 'app',
        image: `registry.example/${app}:1`,
        ports: [{ name: 'http', containerPort: 8080 }],
        env: [{ name: 'MODE', value: 'e2e' }],
        resources: { requests: { cpu: '50m', memory: '32Mi' }, limits: { memory: '64Mi' } },
      },
    ],
  },
});
const meta = (name: string, extra: Record<string, unknown> = {}) => ({ name, namespace: ns, labels, ...extra });
const selector = (app: string) => ({ matchLabels: { app } });
const jobSpec = {
  backoffLimit: 2,
  template: {
    spec: { restartPolicy: 'Never', containers: [{ name: 'run', image: 'registry.example/run:1' }] },
  },
};
const gw = 'gateway.networking.k8s.io/v1';
const rbac = 'rbac.authorization.k8s.io/v1';

function createObjects() {
  kubectl('', 'create', 'namespace', ns);
  const present = new Set(kubectl('', 'get', 'crd', '-o', 'name').split('\n'));
  const missing = gatewayKinds.filter(
    (k) => !present.has(`customresourcedefinition.apiextensions.k8s.io/${k.plural}.gateway.networking.k8s.io`),
  );
  appliedGatewayCrds = missing.map((k) => `${k.plural}.gateway.networking.k8s.io`);
  apply([...missing.map(gatewayCrd), customResourceDefinition(widgets)]);
  kubectl(
    '',
    'wait',
    '--for=condition=Established',
    '--timeout=30s',
    ...[...gatewayKinds.map((k) => `${k.plural}.gateway.networking.k8s.io`), crdName(widgets)].map((c) => `crd/${c}`),
  );
  apply([
    { apiVersion: 'v1', kind: 'Pod', metadata: meta('lone'), spec: podSpec('lone').spec },
    {
      apiVersion: 'apps/v1',
      kind: 'Deployment',
      metadata: meta('web'),
      spec: { replicas: 2, selector: selector('web'), template: podSpec('web') },
    },
    {
      apiVersion: 'apps/v1',
      kind: 'StatefulSet',
      metadata: meta('db'),
      spec: { replicas: 1, serviceName: 'db', selector: selector('db'), template: podSpec('db') },
    },
    {
      apiVersion: 'apps/v1',
      kind: 'DaemonSet',
      metadata: meta('agent'),
      spec: { selector: selector('agent'), template: podSpec('agent') },
    },
    { apiVersion: 'batch/v1', kind: 'Job', metadata: meta('once'), spec: jobSpec },
    {
      apiVersion: 'batch/v1',
      kind: 'CronJob',
      metadata: meta('nightly'),
      spec: { schedule: '0 3 * * *', concurrencyPolicy: 'Forbid', jobTemplate: { spec: jobSpec } },
    },
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: meta('web'),
      spec: { selector: { app: 'web' }, ports: [{ name: 'http', port: 80, targetPort: 8080 }] },
    },
    {
      apiVersion: 'networking.k8s.io/v1',
      kind: 'Ingress',
      metadata: meta('shop'),
      spec: {
        ingressClassName: 'e2e',
        rules: [
          {
            host: 'shop.test',
            http: {
              paths: [
                { path: '/api', pathType: 'Prefix', backend: { service: { name: 'web', port: { number: 80 } } } },
              ],
            },
          },
        ],
      },
    },
    {
      apiVersion: 'networking.k8s.io/v1',
      kind: 'NetworkPolicy',
      metadata: meta('web-ingress'),
      spec: {
        podSelector: { matchLabels: { app: 'web' } },
        policyTypes: ['Ingress'],
        ingress: [{ from: [{ podSelector: { matchLabels: { role: 'client' } } }], ports: [{ port: 8080 }] }],
      },
    },
    {
      apiVersion: gw,
      kind: 'GatewayClass',
      metadata: { name: `${tag}-class` },
      spec: { controllerName: 'example.com/none' },
    },
    {
      apiVersion: gw,
      kind: 'Gateway',
      metadata: meta('edge'),
      spec: {
        gatewayClassName: `${tag}-class`,
        listeners: [
          { name: 'http', port: 80, protocol: 'HTTP', hostname: 'shop.test' },
          { name: 'https', port: 443, protocol: 'HTTPS', hostname: 'shop.test' },
        ],
      },
    },
    {
      apiVersion: gw,
      kind: 'HTTPRoute',
      metadata: meta('shop-route'),
      spec: { parentRefs: [{ name: 'edge' }], hostnames: ['shop.test', 'www.shop.test'], rules: [{}, {}, {}] },
    },
    { apiVersion: 'v1', kind: 'ConfigMap', metadata: meta('settings'), data: { mode: 'e2e', level: 'debug' } },
    {
      apiVersion: 'v1',
      kind: 'Secret',
      metadata: meta('token'),
      type: 'Opaque',
      stringData: { password: 'hunter2-in-the-clear', user: 'ops' },
    },
    {
      apiVersion: 'storage.k8s.io/v1',
      kind: 'StorageClass',
      metadata: { name: `${tag}-sc`, labels },
      provisioner: 'example.com/none',
      reclaimPolicy: 'Retain',
      allowVolumeExpansion: true,
    },
    {
      apiVersion: 'v1',
      kind: 'PersistentVolume',
      metadata: { name: `${tag}-pv`, labels },
      spec: {
        capacity: { storage: '2Gi' },
        accessModes: ['ReadWriteOnce'],
        storageClassName: `${tag}-sc`,
        hostPath: { path: '/tmp/e2e' },
      },
    },
    {
      apiVersion: 'v1',
      kind: 'PersistentVolumeClaim',
      metadata: meta('data'),
      spec: {
        accessModes: ['ReadWriteOnce'],
        storageClassName: `${tag}-sc`,
        volumeName: `${tag}-pv`,
        resources: { requests: { storage: '1Gi' } },
      },
    },
    {
      apiVersion: 'v1',
      kind: 'ServiceAccount',
      metadata: meta('builder'),
      automountServiceAccountToken: false,
      imagePullSecrets: [{ name: 'registry-cred' }],
    },
    {
      apiVersion: rbac,
      kind: 'Role',
      metadata: meta('reader'),
      rules: [{ apiGroups: [''], resources: ['pods', 'pods/log'], verbs: ['get', 'list'] }],
    },
    {
      apiVersion: rbac,
      kind: 'RoleBinding',
      metadata: meta('reader-binding'),
      roleRef: { apiGroup: 'rbac.authorization.k8s.io', kind: 'Role', name: 'reader' },
      subjects: [{ kind: 'ServiceAccount', name: 'builder', namespace: ns }],
    },
    {
      apiVersion: rbac,
      kind: 'ClusterRole',
      metadata: { name: `${tag}-nodes`, labels },
      rules: [{ apiGroups: [''], resources: ['nodes'], verbs: ['get', 'watch'] }],
    },
    {
      apiVersion: rbac,
      kind: 'ClusterRoleBinding',
      metadata: { name: `${tag}-nodes-binding`, labels },
      roleRef: { apiGroup: 'rbac.authorization.k8s.io', kind: 'ClusterRole', name: `${tag}-nodes` },
      subjects: [{ kind: 'Group', name: 'node-watchers', apiGroup: 'rbac.authorization.k8s.io' }],
    },
    {
      apiVersion: `${widgets.group}/v1`,
      kind: widgets.kind,
      metadata: meta('gizmo'),
      spec: { size: 3 },
    },
  ]);
  // The panels show settled objects: workloads rolled out, the job done, the claim bound.
  const wait = (...args: string[]) => kubectl('', '-n', ns, 'wait', '--timeout=60s', ...args);
  kubectl('', '-n', ns, 'rollout', 'status', '--timeout=60s', 'deployment/web', 'statefulset/db', 'daemonset/agent');
  wait('--for=condition=Ready', 'pod/lone');
  wait('--for=condition=Complete', 'job/once');
  wait('--for=jsonpath={.status.phase}=Bound', 'pvc/data');
  wait('--for=jsonpath={.subsets[0].addresses[1].ip}', 'endpoints/web');
}

beforeAll(async () => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run the browser tests: ${missing}`);
  const started = startCluster();
  if (typeof started === 'string') {
    clusterMissing = started;
    return;
  }
  cluster = started;
  createObjects();
  bridge = await startBridge([cluster.env.LUMAVANE_KUBECONFIG_ADMIN!]);
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await enterWorkspace(page);
  await page.waitForFunction(
    () => window.__lumavaneE2E!.clusterStore.getState().connectionStatus === 'connected',
    undefined,
    { timeout: 30_000 },
  );
  await page.evaluate((n) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(n), ns);
}, 240_000);

// A case that failed half-way leaves no drawer over the next one.
afterEach(async () => {
  if (cluster && (await inspector().count()) > 0) {
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().closeInspector());
    await inspector().waitFor({ state: 'detached' });
  }
});

afterAll(async () => {
  await browser?.close();
  if (browser) removeProfile(browser.profile);
  await bridge?.stop();
  if (cluster) {
    kubectl('', 'delete', 'namespace', ns, '--wait=false');
    kubectl(
      '',
      'delete',
      '--ignore-not-found',
      `persistentvolume/${tag}-pv`,
      `storageclass/${tag}-sc`,
      `clusterrole/${tag}-nodes`,
      `clusterrolebinding/${tag}-nodes-binding`,
      `gatewayclass/${tag}-class`,
      `crd/${crdName(widgets)}`,
      ...appliedGatewayCrds.map((c) => `crd/${c}`),
    );
  }
  cluster?.stop();
});

// An object as kubectl reads it back, and a reader of its fields by dotted path.
type Json = Record<string, unknown>;
const read = (resource: string, namespaced = true): Json =>
  JSON.parse(kubectl('', ...(namespaced ? ['-n', ns] : []), 'get', resource, '-o', 'json')) as Json;

function at(o: unknown, path: string): unknown {
  return path.split('.').reduce<unknown>((v, key) => (v && typeof v === 'object' ? (v as Json)[key] : undefined), o);
}
const text = (o: unknown, path: string) => {
  const v = at(o, path);
  return v === undefined || v === null ? '' : String(v);
};
const items = (o: unknown, path: string): Json[] => {
  const v = at(o, path);
  return Array.isArray(v) ? (v as Json[]) : [];
};
const count = (o: unknown, path: string) => String(items(o, path).length);
const annotation = (o: unknown, key: string) =>
  ((at(o, 'metadata.annotations') ?? {}) as Record<string, string>)[key] ?? '';
const labelChips = (o: unknown) =>
  Object.entries((at(o, 'metadata.labels') ?? {}) as Record<string, string>).map(([k, v]) => `${k}=${v}`);

// What a panel must show: a value beside (or under) its label, or a text anywhere in it.
type Fact = { label: string; value: string } | { text: string };
const beside = (label: string, value: string): Fact => ({ label, value });
const shows = (...texts: string[]): Fact[] => texts.map((t) => ({ text: t }));

type TabId = 'overview' | 'instances' | 'conditions' | 'diagnose' | 'containers' | 'events' | 'edit' | 'yaml';

interface PanelCase {
  kind: string;
  // The sidebar entry, the screen's test id, and how to reach the list inside it.
  nav: string;
  screen: string;
  within?: (page: Page) => Promise<void>;
  // The list row (or, for a node, the card) the user clicks.
  target: (page: Page, o: Json) => Locator;
  // The object behind it, read back with kubectl.
  object: () => Json;
  tabs: TabId[];
  facts: (o: Json) => Fact[];
  // Texts no tab may show.
  hidden?: (o: Json) => string[];
  // What the YAML tab must hold; the object's uid unless given.
  yaml?: (o: Json) => string[];
  // Pictures of every tab when shots are asked for.
  shot?: boolean;
}

// A list row, clicked on its name as a user would.
const rowIn = (screen: string, key: string) => (p: Page) =>
  p
    .getByTestId(screen)
    .locator(`[data-testid="list-row"][data-row-key="${key}"]`)
    .getByText(key.slice(key.lastIndexOf('/') + 1), { exact: true })
    .first();
const nsRow = (screen: string, name: string) => rowIn(screen, `${ns}/${name}`);
const kindRow = (screen: string, kind: string, name: string, namespace = ns) =>
  rowIn(screen, `${kind}/${namespace}/${name}`);
const jobsMode = (mode: 'jobs' | 'cronjobs') => async (p: Page) => {
  await p.getByTestId(`jobs-mode-${mode}`).click();
};
const gatewayTab = async (p: Page) => {
  await p.getByRole('tab', { name: /Gateway API/ }).click();
};

const workloadTabs: TabId[] = ['overview', 'conditions', 'edit', 'yaml'];
const plainTabs: TabId[] = ['overview', 'edit', 'yaml'];
const conditionTypes = (o: Json) => items(o, 'status.conditions').map((c) => text(c, 'type'));
const firstLabel = (o: Json) => shows(...labelChips(o).slice(0, 1));

// The node the lone pod runs on.
const podNode = () => text(read('pod/lone'), 'spec.nodeName');

const cases: PanelCase[] = [
  {
    kind: 'Pod',
    nav: 'pods',
    screen: 'pods-view',
    target: nsRow('pods-view', 'lone'),
    object: () => read('pod/lone'),
    tabs: ['overview', 'diagnose', 'containers', 'conditions', 'events', 'edit', 'yaml'],
    facts: (o) => [
      beside('Node', text(o, 'spec.nodeName')),
      beside('Pod IP', text(o, 'status.podIP')),
      beside('QoS Class', text(o, 'status.qosClass')),
      ...shows(...labelChips(o), `kubectl logs -n ${ns} lone -f`),
    ],
    shot: true,
  },
  {
    kind: 'Node',
    nav: 'overview',
    screen: 'cluster-overview',
    target: (p, o) => p.getByTestId('node-card').filter({ hasText: text(o, 'metadata.name') }),
    object: () => read(`node/${podNode()}`, false),
    tabs: [],
    facts: (o) => [
      beside('Kubelet Version', text(o, 'status.nodeInfo.kubeletVersion')),
      beside('Internal IP', items(o, 'status.addresses').find((a) => a.type === 'InternalIP')?.address as string),
      beside('Architecture', text(o, 'status.nodeInfo.architecture')),
      // The pods the cluster placed there, the lone pod among them.
      ...shows(`lone${ns}`),
    ],
    shot: true,
  },
  {
    kind: 'Deployment',
    nav: 'deployments',
    screen: 'deployments-view',
    target: nsRow('deployments-view', 'web'),
    object: () => read('deployment/web'),
    tabs: workloadTabs,
    facts: (o) => [
      beside('Desired', text(o, 'spec.replicas')),
      beside('Ready', text(o, 'status.readyReplicas')),
      beside('Available', text(o, 'status.availableReplicas')),
      beside('Strategy', text(o, 'spec.strategy.type')),
      beside('Revision', annotation(o, 'deployment.kubernetes.io/revision')),
      ...shows(`${text(o, 'status.readyReplicas')}/${text(o, 'spec.replicas')}`, 'app=web', 'registry.example/web:1'),
      ...firstLabel(o),
    ],
    shot: true,
  },
  {
    kind: 'ReplicaSet',
    nav: 'replicasets',
    screen: 'replicasets-view',
    target: (p, o) => nsRow('replicasets-view', text(o, 'metadata.name'))(p),
    object: () =>
      items(read('replicasets'), 'items').find((rs) => text(rs, 'metadata.ownerReferences.0.name') === 'web')!,
    tabs: workloadTabs,
    facts: (o) => [
      beside('Desired', text(o, 'spec.replicas')),
      beside('Current', text(o, 'status.replicas')),
      beside('Owner Deployment', text(o, 'metadata.ownerReferences.0.name')),
      ...shows(`Replicas are managed by Deployment ${text(o, 'metadata.ownerReferences.0.name')}.`),
    ],
  },
  {
    kind: 'StatefulSet',
    nav: 'statefulsets',
    screen: 'statefulsets-view',
    target: nsRow('statefulsets-view', 'db'),
    object: () => read('statefulset/db'),
    tabs: workloadTabs,
    facts: (o) => [
      beside('Desired', text(o, 'spec.replicas')),
      beside('Service', text(o, 'spec.serviceName')),
      beside('Pod Management', text(o, 'spec.podManagementPolicy')),
      beside('Update Strategy', text(o, 'spec.updateStrategy.type')),
      beside('Update Revision', text(o, 'status.updateRevision')),
    ],
  },
  {
    kind: 'DaemonSet',
    nav: 'daemonsets',
    screen: 'daemonsets-view',
    target: nsRow('daemonsets-view', 'agent'),
    object: () => read('daemonset/agent'),
    tabs: workloadTabs,
    facts: (o) => [
      beside('Desired', text(o, 'status.desiredNumberScheduled')),
      beside('Ready', text(o, 'status.numberReady')),
      beside('Update Strategy', text(o, 'spec.updateStrategy.type')),
      beside('Max Unavailable', text(o, 'spec.updateStrategy.rollingUpdate.maxUnavailable')),
    ],
  },
  {
    kind: 'Job',
    nav: 'jobs',
    screen: 'jobs-screen',
    within: jobsMode('jobs'),
    target: nsRow('jobs-screen', 'once'),
    object: () => read('job/once'),
    tabs: workloadTabs,
    facts: (o) => [
      beside('Succeeded', text(o, 'status.succeeded')),
      beside('Backoff Limit', text(o, 'spec.backoffLimit')),
      beside('Completion Mode', text(o, 'spec.completionMode')),
      beside('Owner CronJob', 'manual'),
    ],
  },
  {
    kind: 'CronJob',
    nav: 'jobs',
    screen: 'cronjobs-screen',
    within: jobsMode('cronjobs'),
    target: nsRow('cronjobs-screen', 'nightly'),
    object: () => read('cronjob/nightly'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Schedule', text(o, 'spec.schedule')),
      beside('Concurrency Policy', text(o, 'spec.concurrencyPolicy')),
      beside('Backoff Limit', text(o, 'spec.jobTemplate.spec.backoffLimit')),
      ...shows(`${text(o, 'spec.schedule')} · 0 active · scheduling`),
    ],
    shot: true,
  },
  {
    kind: 'Service',
    nav: 'services',
    screen: 'services-list',
    target: nsRow('services-list', 'web'),
    object: () => read('service/web'),
    tabs: plainTabs,
    facts: (o) => {
      const port = items(o, 'spec.ports')[0]!;
      const ready = items(read('endpoints/web'), 'subsets.0.addresses').length;
      return [
        beside('Type', text(o, 'spec.type')),
        beside('Cluster IP', text(o, 'spec.clusterIP')),
        beside('Ready Endpoints', `${ready}/${ready}`),
        ...shows(
          `${text(port, 'port')}${text(port, 'protocol')}(${text(port, 'name')})target: ${text(port, 'targetPort')}`,
        ),
        ...shows('app=web'),
      ];
    },
    shot: true,
  },
  {
    kind: 'Endpoints',
    nav: 'endpoints',
    screen: 'endpoints-list',
    target: nsRow('endpoints-list', 'web'),
    object: () => read('endpoints/web'),
    tabs: plainTabs,
    facts: (o) => {
      const addresses = items(o, 'subsets.0.addresses');
      return [
        beside('Ready', String(addresses.length)),
        beside('Ports', count(o, 'subsets.0.ports')),
        ...shows(
          ...addresses.map((a) => `${text(a, 'ip')}Pod/${text(a, 'targetRef.name')}node: ${text(a, 'nodeName')}`),
        ),
      ];
    },
  },
  {
    kind: 'Ingress',
    nav: 'ingresses',
    screen: 'ingresses-list',
    target: nsRow('ingresses-list', 'shop'),
    object: () => read('ingress/shop'),
    tabs: plainTabs,
    facts: (o) => {
      const rule = items(o, 'spec.rules')[0]!;
      const path = items(rule, 'http.paths')[0]!;
      return [
        beside('Class', text(o, 'spec.ingressClassName')),
        beside('Hosts', count(o, 'spec.rules')),
        beside('Paths', count(rule, 'http.paths')),
        ...shows(
          `${text(rule, 'host')}${text(path, 'path')}${text(path, 'pathType')}→ ${text(path, 'backend.service.name')}:${text(path, 'backend.service.port.number')}`,
          'TLS is not configured for this Ingress.',
        ),
      ];
    },
  },
  {
    kind: 'Gateway',
    nav: 'ingresses',
    screen: 'gateways-list',
    within: gatewayTab,
    target: kindRow('gateways-list', 'Gateway', 'edge'),
    object: () => read('gateway/edge'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Kind', text(o, 'kind')),
      beside('Class / Parents', text(o, 'spec.gatewayClassName')),
      beside('Listeners', count(o, 'spec.listeners')),
      ...shows(...new Set(items(o, 'spec.listeners').map((l) => text(l, 'hostname')))),
    ],
  },
  {
    kind: 'HTTPRoute',
    nav: 'ingresses',
    screen: 'gateways-list',
    within: gatewayTab,
    target: kindRow('gateways-list', 'HTTPRoute', 'shop-route'),
    object: () => read('httproute/shop-route'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Rules', count(o, 'spec.rules')),
      beside('Hosts', count(o, 'spec.hostnames')),
      ...shows(...(at(o, 'spec.hostnames') as string[])),
    ],
  },
  {
    kind: 'NetworkPolicy',
    nav: 'networkpolicies',
    screen: 'network-policies-list',
    target: nsRow('network-policies-list', 'web-ingress'),
    object: () => read('networkpolicy/web-ingress'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Types', (at(o, 'spec.policyTypes') as string[]).join(' + ')),
      beside('Ingress Rules', count(o, 'spec.ingress')),
      ...shows(`${count(o, 'spec.ingress')} allow`, 'role=client', '8080'),
    ],
    shot: true,
  },
  {
    kind: 'ConfigMap',
    nav: 'configmaps',
    screen: 'configmaps-list',
    target: nsRow('configmaps-list', 'settings'),
    object: () => read('configmap/settings'),
    tabs: plainTabs,
    facts: (o) => {
      const keys = Object.keys(at(o, 'data') as Json);
      return [beside('Data keys', `${keys.length} data, 0 binary`), beside('Immutable', 'No'), ...shows(...keys)];
    },
  },
  {
    kind: 'Secret',
    nav: 'secrets',
    screen: 'secrets-list',
    target: nsRow('secrets-list', 'token'),
    object: () => read('secret/token'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Type', text(o, 'type')),
      beside('Keys', String(Object.keys(at(o, 'data') as Json).length)),
      ...shows('Secret values are redacted. This view never loads the secret payload.'),
    ],
    hidden: (o) =>
      Object.values(at(o, 'data') as Record<string, string>).map((v) => Buffer.from(v, 'base64').toString()),
    // The manifest shown keeps the key names and redacts every value.
    yaml: (o) => ['name: token', ...Object.keys(at(o, 'data') as Json).map((k) => `${k}: <redacted>`)],
    shot: true,
  },
  {
    kind: 'PersistentVolume',
    nav: 'persistentvolumes',
    screen: 'persistentvolumes-list',
    target: rowIn('persistentvolumes-list', `/${tag}-pv`),
    object: () => read(`pv/${tag}-pv`, false),
    tabs: plainTabs,
    facts: (o) => [
      beside('Capacity', text(o, 'spec.capacity.storage')),
      beside('Access modes', (at(o, 'spec.accessModes') as string[]).join(', ')),
      beside('Reclaim policy', text(o, 'spec.persistentVolumeReclaimPolicy')),
      beside('Claim', `${text(o, 'spec.claimRef.namespace')}/${text(o, 'spec.claimRef.name')}`),
      beside('Storage class', text(o, 'spec.storageClassName')),
      beside('Volume mode', text(o, 'spec.volumeMode')),
      ...shows(text(o, 'status.phase')),
    ],
    shot: true,
  },
  {
    kind: 'StorageClass',
    nav: 'storageclasses',
    screen: 'storageclasses-list',
    target: rowIn('storageclasses-list', `/${tag}-sc`),
    object: () => read(`storageclass/${tag}-sc`, false),
    tabs: plainTabs,
    facts: (o) => [
      beside('Provisioner', text(o, 'provisioner')),
      beside('Reclaim policy', text(o, 'reclaimPolicy')),
      beside('Volume binding mode', text(o, 'volumeBindingMode')),
      beside('Allow expansion', at(o, 'allowVolumeExpansion') === true ? 'Yes' : 'No'),
      ...firstLabel(o),
    ],
  },
  {
    kind: 'ServiceAccount',
    nav: 'serviceaccounts',
    screen: 'serviceaccounts-list',
    target: nsRow('serviceaccounts-list', 'builder'),
    object: () => read('serviceaccount/builder'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Automount', at(o, 'automountServiceAccountToken') === false ? 'Disabled' : 'Enabled'),
      beside('Image pull secrets', count(o, 'imagePullSecrets')),
      ...shows(...items(o, 'imagePullSecrets').map((s) => text(s, 'name'))),
    ],
  },
  {
    kind: 'Role',
    nav: 'rbac',
    screen: 'rbac-list',
    target: kindRow('rbac-list', 'Role', 'reader'),
    object: () => read('role/reader'),
    tabs: plainTabs,
    facts: (o) => {
      const rule = items(o, 'rules')[0]!;
      return [
        beside('Rules', count(o, 'rules')),
        beside('verbs:', (at(rule, 'verbs') as string[]).join(', ')),
        beside('resources:', (at(rule, 'resources') as string[]).join(', ')),
        // The core group's name is empty; the panel quotes it.
        beside('apiGroups:', (at(rule, 'apiGroups') as string[]).map((g) => (g === '' ? '""' : g)).join(', ')),
      ];
    },
    shot: true,
  },
  {
    kind: 'RoleBinding',
    nav: 'rbac',
    screen: 'rbac-list',
    target: kindRow('rbac-list', 'RoleBinding', 'reader-binding'),
    object: () => read('rolebinding/reader-binding'),
    tabs: plainTabs,
    facts: (o) => [
      beside('Role reference', `${text(o, 'roleRef.kind')}/${text(o, 'roleRef.name')}`),
      beside('Subjects', count(o, 'subjects')),
      ...shows(...items(o, 'subjects').map((s) => `${text(s, 'kind')}:${text(s, 'name')}/${text(s, 'namespace')}`)),
    ],
  },
  {
    kind: 'ClusterRole',
    nav: 'rbac',
    screen: 'rbac-list',
    target: kindRow('rbac-list', 'ClusterRole', `${tag}-nodes`, ''),
    object: () => read(`clusterrole/${tag}-nodes`, false),
    tabs: plainTabs,
    facts: (o) => [
      beside('Rules', count(o, 'rules')),
      beside('verbs:', (at(items(o, 'rules')[0], 'verbs') as string[]).join(', ')),
      ...firstLabel(o),
    ],
  },
  {
    kind: 'ClusterRoleBinding',
    nav: 'rbac',
    screen: 'rbac-list',
    target: kindRow('rbac-list', 'ClusterRoleBinding', `${tag}-nodes-binding`, ''),
    object: () => read(`clusterrolebinding/${tag}-nodes-binding`, false),
    tabs: plainTabs,
    facts: (o) => [
      beside('Role reference', `${text(o, 'roleRef.kind')}/${text(o, 'roleRef.name')}`),
      ...shows(...items(o, 'subjects').map((s) => `${text(s, 'kind')}:${text(s, 'name')}`)),
    ],
  },
  {
    kind: 'CustomResourceDefinition',
    nav: 'crds',
    screen: 'crds-list',
    target: rowIn('crds-list', `/${crdName(widgets)}`),
    object: () => read(`crd/${crdName(widgets)}`, false),
    tabs: ['overview', 'instances', 'edit', 'yaml'],
    facts: (o) => [
      beside('Group', text(o, 'spec.group')),
      beside('Kind', text(o, 'spec.names.kind')),
      beside('Plural', text(o, 'spec.names.plural')),
      beside('Scope', text(o, 'spec.scope')),
      ...shows(`${text(o, 'spec.versions.0.name')} · storage`),
    ],
    shot: true,
  },
];

const inspector = () => page.getByTestId('resource-inspector');
const squeeze = (s: string | null) => (s ?? '').replace(/\s+/g, ' ').trim();
const drawerText = async () => squeeze(await inspector().textContent());
const codeText = (editor: Locator) => editor.evaluate((el) => window.__lumavaneE2E!.codeEditorText(el) ?? '');

// The values shown beside each leaf whose text is the label.
const valuesBeside = (label: string) =>
  inspector().evaluate((root, wanted) => {
    const found: string[] = [];
    for (const el of root.querySelectorAll('*')) {
      if (el.children.length === 0 && el.textContent?.trim() === wanted && el.nextElementSibling)
        found.push(el.nextElementSibling.textContent?.trim() ?? '');
    }
    return found;
  }, label);

async function checkFacts(facts: Fact[]) {
  for (const fact of facts) {
    if ('label' in fact) {
      expect(fact.value, `the cluster's value for "${fact.label}"`).not.toBe('');
      await expect.poll(() => valuesBeside(fact.label), { timeout: 15_000 }).toContain(fact.value);
    } else {
      expect(fact.text, 'a text read from the cluster').not.toBe('');
      await expect.poll(drawerText, { timeout: 15_000 }).toContain(fact.text);
    }
  }
}

// What each tab shows once it has loaded the object, read back from the cluster.
async function checkTab(tab: TabId, c: PanelCase, o: Json) {
  const { kind } = c;
  const name = text(o, 'metadata.name');
  const inTab = (testId: string) => inspector().getByTestId(testId);
  const textOf = async (testId: string) => squeeze(await inTab(testId).textContent());
  switch (tab) {
    case 'overview':
      return;
    case 'yaml': {
      // The viewer draws only the lines in sight; its search finds a line anywhere.
      await inspector().getByRole('button', { name: 'Search in YAML' }).click();
      const find = inspector().getByPlaceholder('Find in YAML...');
      for (const line of c.yaml?.(o) ?? [`uid: ${text(o, 'metadata.uid')}`]) {
        await find.fill(line);
        await expect.poll(() => textOf('yaml-match-count'), { timeout: 15_000 }).toMatch(/^[1-9]\d* match(es)?$/);
      }
      return;
    }
    case 'edit':
      if (kind === 'ConfigMap' || kind === 'Secret') {
        await inTab('config-data-editor').waitFor({ timeout: 15_000 });
        // A config map's keys fill the form; a secret's values stay hidden until asked for.
        const keys = Object.keys(at(o, 'data') as Json);
        if (kind === 'ConfigMap')
          for (const [i, key] of keys.entries())
            await expect
              .poll(() =>
                inspector()
                  .getByLabel(`Key ${i + 1}`)
                  .inputValue(),
              )
              .toBe(key);
        else {
          await inspector().getByText('Secret values are hidden').waitFor();
          await inspector()
            .getByText(`${keys.length} keys · type ${text(o, 'type')}`)
            .waitFor();
        }
        return;
      }
      await expect
        .poll(() => codeText(inTab('inspector-resource-editor-textarea')), { timeout: 15_000 })
        .toContain(`uid: ${text(o, 'metadata.uid')}`);
      return;
    case 'conditions': {
      const types = conditionTypes(o);
      const shown = types.length > 0 ? types : [`No ${kind} conditions reported by the cluster.`];
      for (const t of shown) await expect.poll(drawerText, { timeout: 15_000 }).toContain(t);
      return;
    }
    case 'containers':
      for (const c of items(o, 'spec.containers')) {
        const card = inspector()
          .getByTestId('container-card')
          .filter({ hasText: text(c, 'name') });
        await expect
          .poll(async () => squeeze(await card.textContent()), { timeout: 15_000 })
          .toContain(text(c, 'image'));
        for (const p of items(c, 'ports'))
          expect(squeeze(await card.textContent())).toContain(`${text(p, 'containerPort')}/${text(p, 'protocol')}`);
      }
      return;
    case 'events': {
      const events = items(
        JSON.parse(
          kubectl('', '-n', ns, 'get', 'events', '--field-selector', `involvedObject.name=${name}`, '-o', 'json'),
        ),
        'items',
      );
      expect(events.length, 'events the cluster recorded for the pod').toBeGreaterThan(0);
      for (const e of events)
        await expect.poll(() => textOf('pod-events'), { timeout: 15_000 }).toContain(text(e, 'message'));
      return;
    }
    case 'diagnose':
      await inTab('pod-diagnosis-severity').waitFor({ timeout: 30_000 });
      expect(await textOf('pod-troubleshooting-assistant')).not.toContain('Unable to build a diagnosis');
      return;
    case 'instances': {
      const instances = items(read(widgets.plural), 'items').map((i) => text(i, 'metadata.name'));
      expect(instances.length).toBeGreaterThan(0);
      await expect
        .poll(
          () =>
            inspector()
              .getByTestId('crd-instance')
              .evaluateAll((rows) => rows.map((r) => r.firstElementChild?.textContent)),
          {
            timeout: 15_000,
          },
        )
        .toEqual(instances);
      return;
    }
  }
}

// No error banner, failed read or crash is on show in the drawer, nor a text it must keep hidden.
async function expectNoError(what: string, hidden: string[] = []) {
  const body = await drawerText();
  for (const secret of hidden) expect(body, `${what}: a hidden value`).not.toContain(secret);
  expect(await inspector().locator('[role="alert"]').count(), `${what}: an alert`).toBe(0);
  for (const sign of ['# Error loading manifest', 'Component Render Error', 'Live cluster YAML fetch unavailable'])
    expect(body, what).not.toContain(sign);
  expect(pageErrors, `${what}: page errors`).toEqual([]);
}

async function openScreen(c: PanelCase) {
  await page.getByTestId(`nav-item-${c.nav}`).click();
  await c.within?.(page);
  await page.getByTestId(c.screen).waitFor({ timeout: 30_000 });
}

describe('inspector panels on real objects', () => {
  it.for(cases)('$kind: the panel shows the object, and every tab opens', async (c, ctx) => {
    ctx.skip(!cluster, clusterMissing);
    pageErrors.length = 0;
    const o = c.object();
    const name = text(o, 'metadata.name');
    await openScreen(c);
    const target = c.target(page, o);
    await target.waitFor({ timeout: 30_000 });
    await target.click();
    await inspector().waitFor();
    expect(await inspector().getAttribute('aria-label')).toBe(`${c.kind} ${name}`);
    const tabs = await inspector()
      .locator('[data-testid^="inspector-tab-"]')
      .evaluateAll((els) => els.map((el) => el.getAttribute('data-testid')!.replace('inspector-tab-', '')));
    expect(tabs).toEqual(c.tabs);

    await checkFacts(c.facts(o));
    await expectNoError(`${c.kind} overview`, c.hidden?.(o));
    if (c.shot) await themeShots(page, `inspector-${c.kind}`);

    for (const tab of c.tabs.filter((t) => t !== 'overview')) {
      await inspector().getByTestId(`inspector-tab-${tab}`).click();
      await expect.poll(() => inspector().getAttribute('data-tab')).toBe(tab);
      await checkTab(tab, c, o);
      await expectNoError(`${c.kind} ${tab}`, c.hidden?.(o));
      if (c.shot) await themeShots(page, `inspector-${c.kind}-${tab}`);
    }
    await page.keyboard.press('Escape');
    await inspector().waitFor({ state: 'detached' });
  });
});
