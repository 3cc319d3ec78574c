// The objects the inspector panel tests make, one or more of each kind a
// panel covers, all labelled alike so every panel has labels to show.
import type { CrdNames } from './crds';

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
const selector = (app: string) => ({ matchLabels: { app } });
const jobSpec = {
  backoffLimit: 2,
  template: {
    spec: { restartPolicy: 'Never', containers: [{ name: 'run', image: 'registry.example/run:1' }] },
  },
};
const gw = 'gateway.networking.k8s.io/v1';
const rbac = 'rbac.authorization.k8s.io/v1';

export function panelObjects(ns: string, tag: string, widgets: CrdNames): unknown[] {
  const meta = (name: string, extra: Record<string, unknown> = {}) => ({ name, namespace: ns, labels, ...extra });
  return [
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
    {
      apiVersion: gw,
      kind: 'GRPCRoute',
      metadata: meta('rpc-route'),
      spec: { parentRefs: [{ name: 'edge' }], hostnames: ['rpc.shop.test'], rules: [{}] },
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
  ];
}
