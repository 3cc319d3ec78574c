// The table of inspector panel cases: per kind, where the user finds the
// object, which tabs its drawer has, and what its panel must show, each
// value taken from the object as kubectl reads it back.
import type { Locator, Page } from 'playwright-core';
import { crdName, type CrdNames } from './crds';

// An object as kubectl reads it back, and readers of its fields by dotted path.
export type Json = Record<string, unknown>;

export function at(o: unknown, path: string): unknown {
  return path.split('.').reduce<unknown>((v, key) => (v && typeof v === 'object' ? (v as Json)[key] : undefined), o);
}
export const text = (o: unknown, path: string) => {
  const v = at(o, path);
  return v === undefined || v === null ? '' : String(v);
};
export const items = (o: unknown, path: string): Json[] => {
  const v = at(o, path);
  return Array.isArray(v) ? (v as Json[]) : [];
};
export const count = (o: unknown, path: string) => String(items(o, path).length);
const annotation = (o: unknown, key: string) =>
  ((at(o, 'metadata.annotations') ?? {}) as Record<string, string>)[key] ?? '';
const labelChips = (o: unknown) =>
  Object.entries((at(o, 'metadata.labels') ?? {}) as Record<string, string>).map(([k, v]) => `${k}=${v}`);

// What a panel must show: a value beside (or under) its label, or a text anywhere in it.
export type Fact = { label: string; value: string } | { text: string };
const beside = (label: string, value: string): Fact => ({ label, value });
const shows = (...texts: string[]): Fact[] => texts.map((t) => ({ text: t }));

export type TabId = 'overview' | 'instances' | 'conditions' | 'diagnose' | 'containers' | 'events' | 'edit' | 'yaml';

export interface PanelCase {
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
  // Engine methods no tab may call.
  neverCalls?: string[];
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
const jobsMode = (mode: 'jobs' | 'cronjobs') => async (p: Page) => {
  await p.getByTestId(`jobs-mode-${mode}`).click();
};
const gatewayTab = async (p: Page) => {
  await p.getByRole('tab', { name: /Gateway API/ }).click();
};

const workloadTabs: TabId[] = ['overview', 'conditions', 'edit', 'yaml'];
const plainTabs: TabId[] = ['overview', 'edit', 'yaml'];
export const conditionTypes = (o: Json) => items(o, 'status.conditions').map((c) => text(c, 'type'));
const firstLabel = (o: Json) => shows(...labelChips(o).slice(0, 1));

export interface CaseContext {
  ns: string;
  // Cluster-scoped objects carry the tag in their names.
  tag: string;
  widgets: CrdNames;
  read: (resource: string, namespaced?: boolean) => Json;
}

export function panelCases({ ns, tag, widgets, read }: CaseContext): PanelCase[] {
  const nsRow = (screen: string, name: string) => rowIn(screen, `${ns}/${name}`);
  const kindRow = (screen: string, kind: string, name: string, namespace = ns) =>
    rowIn(screen, `${kind}/${namespace}/${name}`);

  // The node the lone pod runs on.
  const podNode = () => text(read('pod/lone'), 'spec.nodeName');

  return [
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
        ...shows(...labelChips(o), `logs -n ${ns} lone -f`),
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
        const endpoints = read('endpoints/web');
        const ready = items(endpoints, 'subsets.0.addresses').length;
        const total = ready + items(endpoints, 'subsets.0.notReadyAddresses').length;
        return [
          beside('Type', text(o, 'spec.type')),
          beside('Cluster IP', text(o, 'spec.clusterIP')),
          beside('Ready Endpoints', `${ready}/${total}`),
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
      kind: 'GatewayClass',
      nav: 'ingresses',
      screen: 'gateways-list',
      within: gatewayTab,
      target: kindRow('gateways-list', 'GatewayClass', `${tag}-class`, ''),
      object: () => read(`gatewayclass/${tag}-class`, false),
      tabs: plainTabs,
      facts: (o) => [beside('Kind', text(o, 'kind')), beside('Class / Parents', text(o, 'spec.controllerName'))],
    },
    ...(
      [
        ['HTTPRoute', 'shop-route'],
        ['GRPCRoute', 'rpc-route'],
      ] as const
    ).map(([kind, name]): PanelCase => ({
      kind,
      nav: 'ingresses',
      screen: 'gateways-list',
      within: gatewayTab,
      target: kindRow('gateways-list', kind, name),
      object: () => read(`${kind.toLowerCase()}/${name}`),
      tabs: plainTabs,
      facts: (o) => [
        beside('Kind', kind),
        beside('Rules', count(o, 'spec.rules')),
        beside('Hosts', count(o, 'spec.hostnames')),
        ...shows(...(at(o, 'spec.hostnames') as string[])),
      ],
    })),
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
      // Values are read only when the user asks to reveal them.
      neverCalls: ['secrets.reveal'],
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
}
