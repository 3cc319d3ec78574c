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

const diagnosisAnswer = (podName: string, namespace: string, now: Date) => ({
  contextName: '',
  namespace,
  podName,
  generatedAt: now.toISOString(),
  severity: 'info',
  issueType: 'healthy',
  healthy: true,
  title: 'No cluster connected',
  summary: 'Connect to a Kubernetes cluster to diagnose this pod.',
  rootCause: '',
  evidence: [],
  containers: [],
  events: [],
  suggestedCommands: [],
  suggestedFixes: [],
});

// A demonstration build forwards nothing: the session it answers never ran.
const stoppedForward = (params: Params, now: Date) => ({
  id: text(params, 'id') ?? 'demo',
  contextName: '',
  namespace: namespaceOf(params),
  targetKind: text(params, 'targetKind') ?? 'pod',
  targetName: text(params, 'targetName') ?? '',
  targetPod: '',
  remotePort: 0,
  localPort: 0,
  address: '127.0.0.1',
  status: 'stopped',
  startedAt: now.toISOString(),
  activeConnections: 0,
  totalConnections: 0,
  bytesSent: 0,
  bytesReceived: 0,
  lastError: 'No engine runs in demonstration builds',
});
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
    // Operations screens: an empty fleet, no drift, nobody's permissions.
    case 'access.currentIdentity':
      return { kind: 'User', name: 'demo-user', groups: [] };
    case 'access.effective':
      return {
        subject: { kind: 'User', name: 'demo-user' },
        clusterRules: [],
        namespaceRules: [],
        namespaces: [],
        bindings: [],
        warnings: ['Demonstration build: no cluster to read RBAC from.'],
        generatedAt: now.toISOString(),
      };
    case 'access.explain':
      return { allowed: false, reason: 'no-cluster', summary: 'No cluster is connected.', warnings: [] };
    case 'clusters.fleetOverview':
      return null;
    case 'gitops.scan':
      return { path: text(params, 'path') ?? '', scannedAt: now.toISOString(), total: 0, resources: [] };
    // Without an engine there is nothing to diagnose, observe or forward.
    case 'pods.diagnose':
      return diagnosisAnswer(text(params, 'podName') ?? '', namespaceOf(params), now);
    case 'networking.diagnoseService':
      return {
        service: { name: text(params, 'serviceName') ?? '', namespace: namespaceOf(params) },
        dnsName: '',
        checks: [],
        summary: 'Not run',
        generatedAt: now.toISOString(),
      };
    case 'networking.observability':
      return {
        cni: { provider: 'unknown', displayName: 'Unknown', detected: false, capabilities: [] },
        nodeCount: 0,
        readyNodeCount: 0,
        podCount: 0,
        runningPodCount: 0,
        serviceCount: 0,
        networkPolicyCount: 0,
        endpointSliceCount: 0,
      };
    case 'cilium.list':
      return { policies: [], endpoints: [], status: { installed: false, hubbleAvailable: false } };
    case 'cilium.hubbleFlows':
      return { flows: [] };
    case 'portforwards.list':
      return { items: [] };
    case 'watch.subscribe':
      return { watchId: 'mock', state: { watchId: 'mock', state: 'current', since: now.toISOString(), reason: '' } };
    case 'portforwards.start':
    case 'portforwards.stop':
      return stoppedForward(params, now);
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
