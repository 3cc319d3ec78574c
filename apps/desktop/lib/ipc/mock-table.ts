// Canned answers for demonstration builds (NEXT_PUBLIC_LUMAVANE_MOCK=1) that run
// without any engine. Every other build puts mock-table.release.ts in its place
// (next.config.ts), so a release carries no mock table.

type Params = Record<string, unknown> | null | undefined;

function text(params: Params, key: string): string | undefined {
  const value = params?.[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function namespaceOf(params: Params): string {
  const ns = text(params, 'namespace');
  return ns && ns !== 'all' ? ns : 'default';
}

function workloadName(params: Params): string {
  return text(params, 'deploymentName') ?? text(params, 'replicaSetName') ?? 'workload';
}

function workloadYaml(kind: 'Deployment' | 'ReplicaSet', name: string, namespace: string): string {
  return [
    'apiVersion: apps/v1',
    `kind: ${kind}`,
    'metadata:',
    `  name: ${name}`,
    `  namespace: ${namespace}`,
    'spec:',
    '  replicas: 1',
    '',
  ].join('\n');
}

function podYaml(name: string, namespace: string, now: Date): string {
  return [
    'apiVersion: v1',
    'kind: Pod',
    'metadata:',
    `  name: ${name}`,
    `  namespace: ${namespace}`,
    `  creationTimestamp: "${now.toISOString()}"`,
    '  labels:',
    `    app.kubernetes.io/name: ${name}`,
    'spec:',
    '  containers:',
    '    - name: app',
    '      image: nginx:alpine',
    '      ports:',
    '        - containerPort: 80',
    '          name: http',
    'status:',
    '  phase: Running',
    '',
  ].join('\n');
}

// The generic resource methods echo the object they were asked about.
function genericAnswer(params: Params) {
  const kind = text(params, 'kind') ?? 'ConfigMap';
  const name = text(params, 'name') ?? 'example';
  const apiVersion = text(params, 'apiVersion') ?? 'v1';
  const yaml = text(params, 'yaml') ?? `apiVersion: ${apiVersion}\nkind: ${kind}\nmetadata:\n  name: ${name}\n`;
  return { apiVersion, kind, resource: text(params, 'resource') ?? '', name, yaml, created: false, dryRun: false };
}

const emptyList = () => ({ items: [], totalCount: 0 });
const importAnswer = () => ({
  success: true,
  importedContexts: [],
  activeContext: '',
  savedPath: '',
  totalContexts: 0,
});

export type MockAnswer = (method: string, params: unknown, now?: Date) => unknown;

export const mockAnswer: MockAnswer | undefined = (method, rawParams, now = new Date()) => {
  const params = (typeof rawParams === 'object' ? rawParams : null) as Params;
  switch (method) {
    case 'clusters.listContexts':
      return { currentContext: '', configPath: '', contexts: [] };
    case 'clusters.switchContext':
      return { activeContext: '', status: 'ready', context: null };
    case 'clusters.diagnose':
    case 'clusters.overview':
      return null;
    case 'clusters.listNamespaces':
      return { namespaces: [] };
    case 'clusters.importKubeconfig':
    case 'clusters.importDetected':
      return importAnswer();
    case 'clusters.detectSystemConfigs':
      return { discoveredFiles: [], contexts: [] };
    case 'pods.list':
    case 'deployments.list':
    case 'replicasets.list':
      return emptyList();
    case 'pods.logs':
      return { logs: 'No logs available. Connect to a Kubernetes cluster.', container: '', containers: [] };
    case 'pods.delete':
    case 'pods.restart':
      return { success: true };
    case 'pods.exec':
      return { stdout: '', stderr: '', exitCode: 0 };
    case 'deployments.yaml':
      return { yaml: workloadYaml('Deployment', workloadName(params), namespaceOf(params)) };
    case 'replicasets.yaml':
      return { yaml: workloadYaml('ReplicaSet', workloadName(params), namespaceOf(params)) };
    case 'pods.yaml':
      return { yaml: podYaml(text(params, 'podName') ?? 'workload-pod', namespaceOf(params), now) };
    case 'pods.events':
      return { events: [] };
    case 'configmaps.editData':
      return { name: text(params, 'name') ?? '', namespace: namespaceOf(params), resourceVersion: '1', data: {} };
    case 'secrets.reveal':
      return { name: text(params, 'name') ?? '', namespace: namespaceOf(params), resourceVersion: '1', entries: [] };
    case 'configmaps.apply':
    case 'secrets.apply':
      return { resourceVersion: '2' };
    case 'resources.get':
    case 'resources.apply':
      return genericAnswer(params);
    case 'resources.delete':
      return { deleted: true };
    case 'resources.capabilities':
      return { get: true, create: true, update: true, delete: true };
    default:
      return {};
  }
};
