// The records the engine sends and takes, as the interface reads them. Rows
// name the members the interface relies on; the engine may send more.

export type ProviderType = string;

export interface ContextSummary {
  name: string;
  cluster?: string;
  server?: string;
  user?: string;
  namespace?: string;
  isCurrent?: boolean;
  provider?: ProviderType;
  authType?: string;
  // The kubeconfig file the engine reads the context from.
  configPath?: string;
}

export interface ListContextsResult {
  currentContext: string;
  configPath?: string;
  contexts: ContextSummary[] | null;
}

export interface SwitchContextResult {
  activeContext: string;
  status: string;
  context: ContextSummary | null;
}

export interface NamespacesResult {
  namespaces: string[] | null;
  /** Set when the server's list could not be read: `namespaces` is then the context's own namespace alone. */
  fallbackReason?: string;
}

export interface DiagnosticStage {
  name: string;
  passed: boolean;
  message: string;
  latencyMs: number;
  details?: Record<string, unknown>;
}

export interface DiagnosticResult {
  clusterId: string;
  status: string;
  serverVersion?: string;
  latencyMs: number;
  stages: Partial<Record<'network' | 'authentication' | 'tls' | 'rbac', DiagnosticStage>>;
  remediation?: string;
}

export interface PodEventItem {
  type?: string;
  reason?: string;
  message?: string;
  involvedObjectName?: string;
  involvedObjectNamespace?: string;
  involvedObjectKind?: string;
  // The source component, and who reported it (events.k8s.io writers set only this).
  source?: string;
  reportingComponent?: string;
  context?: string;
  [member: string]: unknown;
}

// A part of an answer the engine could not read: its member, the failure's
// engine code (K8S_FORBIDDEN, TIMEOUT, ...) and the server's message.
export interface UnreadPart {
  name: string;
  code: string;
  message: string;
}

export interface WorkloadCounts {
  total: number;
  ready: number;
  degraded: number;
}

export interface OverviewNode {
  name: string;
  status: string;
  roles?: string[] | null;
  version?: string;
  architecture?: string;
  internalIP?: string;
  cpuCapacity?: string;
  cpuCores?: number;
  cpuAllocated?: string;
  cpuPercent?: number;
  memoryCapacity?: string;
  memoryGiB?: number;
  memoryAllocated?: string;
  memoryPercent?: number;
  podCapacity?: number;
  activePods?: number;
  // In an overview of one namespace: that namespace's pods on the node,
  // beside the node's own figures above.
  namespacePods?: number;
  [member: string]: unknown;
}

// A pod the pod health rule calls failing, as the overview names it.
export interface UnhealthyPod {
  name: string;
  namespace: string;
  status: string;
  ready: string;
  restarts: number;
  nodeName?: string;
}

export interface ClusterOverviewResult {
  contextName?: string;
  namespace?: string;
  totalNodes?: number;
  readyNodes?: number;
  totalPods?: number;
  runningPods?: number;
  pendingPods?: number;
  failedPods?: number;
  succeededPods?: number;
  totalCpuCores?: number;
  allocatedCpuCores?: number;
  cpuPercent?: number;
  totalMemoryGiB?: number;
  allocatedMemoryGiB?: number;
  memoryPercent?: number;
  podCapacity?: number;
  podPercent?: number;
  hasMetrics?: boolean;
  nodes?: OverviewNode[] | null;
  warningEvents?: PodEventItem[] | null;
  warningEventCount?: number;
  workloads?: Partial<
    Record<'deployments' | 'replicaSets' | 'statefulSets' | 'daemonSets' | 'jobs' | 'cronJobs', WorkloadCounts>
  > | null;
  // What the identity could not read: the figures of those parts are not counts.
  unread?: UnreadPart[];
  // The members above ("totalNodes", "workloads.jobs", ...) whose values are
  // no counts because a part they are made of was not read.
  unreadFigures?: string[];
  // Pods the pod health rule calls failing (any phase), and the first of them.
  unhealthyPods?: number;
  unhealthyPodList?: UnhealthyPod[];
  // The last good overview, given again while the cluster cannot be read.
  stale?: boolean;
  cachedAt?: string;
  staleReason?: string;
  [member: string]: unknown;
}

export interface ImportKubeconfigResult {
  success: boolean;
  importedContexts: string[] | null;
  activeContext: string;
  savedPath: string;
  totalContexts: number;
  // Batch items that were skipped, each with the reason; absent when none was.
  failedItems?: Array<{ item: string; error: string }>;
}

export interface DetectedContextInfo {
  contextName: string;
  clusterName: string;
  server: string;
  user: string;
  provider: ProviderType;
  authType: string;
  filePath: string;
  fileName: string;
  isImported: boolean;
}

export interface DetectSystemConfigsResult {
  discoveredFiles: string[] | null;
  contexts: DetectedContextInfo[] | null;
}

export interface ImportDetectedItem {
  contextName: string;
  filePath: string;
  overrideServer?: string;
  insecure?: boolean;
}

export interface UpdateEndpointResult {
  success: boolean;
  contextName: string;
  newServer: string;
}

// Every summary row: the object's name, its namespace for namespaced kinds,
// and the kind for lists that mix kinds (RBAC objects, Gateway API resources).
export interface SummaryRow {
  name: string;
  namespace?: string;
  kind?: string;
  [member: string]: unknown;
}

export interface ContainerInfo {
  name: string;
  image: string;
  ready: boolean;
  restartCount: number;
  state: string;
  [member: string]: unknown;
}

export interface PodSummary extends SummaryRow {
  namespace: string;
  status: string;
  ready: string;
  restarts: number;
  age: string;
  creationTimestamp?: string;
  nodeName: string;
  containers: ContainerInfo[] | null;
}

export interface ListResult<Row extends SummaryRow = SummaryRow> {
  items: Row[] | null;
  totalCount?: number;
}

export interface GatewayListResult extends ListResult<GatewayResourceSummary> {
  available?: boolean;
}

export type NetworkingCountName =
  | 'services'
  | 'endpoints'
  | 'ingresses'
  | 'gatewayResources'
  | 'networkPolicies'
  | 'ciliumPolicies'
  | 'ciliumEndpoints'
  | 'activePortForwards'
  | 'configMaps'
  | 'secrets'
  | 'persistentVolumes'
  | 'storageClasses'
  | 'serviceAccounts'
  | 'roles'
  | 'clusterRoles'
  | 'roleBindings'
  | 'clusterRoleBindings'
  | 'crds';

// A count that could not be read is absent and named in `unread`.
export type NetworkingCountsResult = Partial<Record<NetworkingCountName, number>> & { unread?: UnreadPart[] };

export interface YamlResult {
  yaml: string;
}

export interface PodEventsResult {
  events: PodEventItem[] | null;
}

export interface PodLogsResult {
  logs: string;
  container: string;
  containers: string[] | null;
}

export interface ExecPodResult {
  stdout: string;
  stderr: string;
  exitCode: number;
}

export interface ActionResult {
  success?: boolean;
  [member: string]: unknown;
}

export interface TriggerCronJobResult extends ActionResult {
  jobName?: string;
}

export interface HandshakeResult {
  engineVersion: string;
  protocolVersion: string;
  status: string;
  supportedApiVersions?: string[];
  streamPort?: number;
  streamToken?: string;
}

export interface PodChangeEvent {
  type: string;
  context: string;
  pod: PodSummary;
}

export interface OverviewChangedEvent {
  context: string;
}

// A list's watch: one per (context, kind, namespace), shared by its subscribers.
export type WatchPhaseName = 'starting' | 'current' | 'reconnecting' | 'refused';
export interface WatchStateEvent {
  watchId: string;
  context: string;
  kind: string;
  namespace: string; // "all" for every namespace
  state: WatchPhaseName;
  since: string;
  reason: string;
}
export interface WatchSubscription {
  watchId: string;
  state: WatchStateEvent;
}
export interface ResourceChange {
  type: 'ADDED' | 'MODIFIED' | 'DELETED';
  key: string;
  row: SummaryRow;
}
export interface ResourcesChangedEvent {
  watchId: string;
  context: string;
  kind: string;
  namespace: string;
  // The complete set of the watch's rows, replacing what it gave before.
  reset: boolean;
  changes: ResourceChange[];
}
// The engine's evidence of a context's reach.
export interface ConnectionChangedEvent {
  context: string;
  status: 'connected' | 'offline';
  since: string;
  reason: string;
  latencyMs: number;
}

// The config map and secret editors' data (values only on explicit request).
export interface ConfigMapEditData {
  name: string;
  namespace: string;
  resourceVersion: string;
  immutable?: boolean;
  data: Record<string, string>;
  binaryData?: Record<string, string>;
}
export interface SecretEditEntry {
  key: string;
  value: string;
  binary: boolean;
}
export interface SecretEditData {
  name: string;
  namespace: string;
  resourceVersion: string;
  immutable?: boolean;
  type?: string;
  entries: SecretEditEntry[] | null;
}
export interface ConfigStorageUpdateResult {
  resourceVersion: string;
}

export type * from './operations-wire-types';
// Diagnosis, network observability and port forwards.
export type * from './network-wire-types';
// Rows of the networking, configuration, storage and access lists. Members
// the engine leaves out when empty are optional.
export interface ServicePort {
  name?: string;
  protocol?: string;
  port: number;
  targetPort?: string;
  nodePort?: number;
}
export interface ServiceSummary extends SummaryRow {
  namespace: string;
  type: string;
  status: string;
  readyEndpoints: number;
  totalEndpoints: number;
  clusterIP?: string;
  clusterIPs?: string[];
  externalName?: string;
  externalIPs?: string[];
  loadBalancerIPs?: string[];
  ports?: ServicePort[] | null;
  selector?: Record<string, string>;
  age: string;
  creationTimestamp?: string;
}

export interface EndpointAddress {
  ip: string;
  hostname?: string;
  nodeName?: string;
  targetKind?: string;
  targetName?: string;
  ready: boolean;
}
export interface EndpointsSummary extends SummaryRow {
  namespace: string;
  status: string;
  addresses?: EndpointAddress[] | null;
  ports?: Array<{ name?: string; protocol?: string; port: number }> | null;
  readyCount: number;
  notReadyCount: number;
  age: string;
  creationTimestamp?: string;
}

export interface IngressPathSummary {
  host?: string;
  path?: string;
  pathType?: string;
  serviceName?: string;
  servicePort?: string;
}
export interface IngressTLSSummary {
  hosts?: string[] | null;
  secretName?: string;
  status?: string;
  issuer?: string;
  notAfter?: string;
  dnsNames?: string[] | null;
  message?: string;
}
export interface IngressSummary extends SummaryRow {
  namespace: string;
  className?: string;
  status: string;
  hosts?: string[] | null;
  addresses?: string[] | null;
  paths?: IngressPathSummary[] | null;
  tls?: IngressTLSSummary[] | null;
  age: string;
  creationTimestamp?: string;
}

export interface NetworkPolicySummary extends SummaryRow {
  namespace: string;
  status: string;
  podSelector: string;
  policyTypes?: string[] | null;
  ingressRules: number;
  egressRules: number;
  ingress?: string[] | null;
  egress?: string[] | null;
  age: string;
  creationTimestamp?: string;
}

export interface GatewayResourceSummary extends SummaryRow {
  kind: string;
  status: string;
  class?: string;
  hosts?: string[] | null;
  addresses?: string[] | null;
  ruleCount?: number;
  listenerCount?: number;
  age: string;
  creationTimestamp?: string;
}

export interface ConfigMapSummary extends SummaryRow {
  namespace: string;
  keys?: string[] | null;
  dataKeyCount: number;
  binaryKeyCount: number;
  sizeBytes: number;
  immutable?: boolean;
  labels?: Record<string, string>;
  age: string;
  creationTimestamp?: string;
}

export interface SecretSummary extends SummaryRow {
  namespace: string;
  type?: string;
  keys?: string[] | null;
  dataKeyCount: number;
  sizeBytes?: number;
  immutable?: boolean;
  metadataOnly?: boolean;
  age: string;
  creationTimestamp?: string;
}

export interface PersistentVolumeSummary extends SummaryRow {
  capacity?: string;
  accessModes?: string[] | null;
  reclaimPolicy?: string;
  status?: string;
  claim?: string;
  storageClass?: string;
  age: string;
  creationTimestamp?: string;
}

export interface StorageClassSummary extends SummaryRow {
  provisioner?: string;
  reclaimPolicy?: string;
  volumeBindingMode?: string;
  allowVolumeExpansion?: boolean;
  default?: boolean;
  age: string;
  creationTimestamp?: string;
}

export interface ServiceAccountSummary extends SummaryRow {
  namespace: string;
  secretNames?: string[] | null;
  imagePullSecretNames?: string[] | null;
  automount?: boolean;
  age: string;
  creationTimestamp?: string;
}

export interface RBACRuleSummary {
  verbs?: string[] | null;
  apiGroups?: string[] | null;
  resources?: string[] | null;
  resourceNames?: string[] | null;
  nonResourceURLs?: string[] | null;
}
export interface RBACSubjectSummary {
  kind?: string;
  name?: string;
  namespace?: string;
}
export interface RBACResourceSummary extends SummaryRow {
  kind: string;
  roleRef?: string;
  rules?: RBACRuleSummary[] | null;
  subjects?: RBACSubjectSummary[] | null;
  age: string;
  creationTimestamp?: string;
}

export interface CRDSummary extends SummaryRow {
  group: string;
  kind: string;
  plural?: string;
  scope: string;
  versions?: Array<{ name: string; served?: boolean; storage?: boolean }> | null;
  age: string;
  creationTimestamp?: string;
}

// The generic resource methods: any object by its coordinates.
export interface ResourceGetResult {
  apiVersion: string;
  kind: string;
  resource: string;
  name: string;
  namespace?: string;
  yaml: string;
}
export interface ResourceApplyResult extends ResourceGetResult {
  created: boolean;
  dryRun: boolean;
}
export interface ResourceDeleteResult {
  deleted: boolean;
}
export type ResourceVerb = 'get' | 'create' | 'update' | 'delete';
export interface ResourceCapabilities {
  get: boolean;
  create: boolean;
  update: boolean;
  delete: boolean;
  reasons?: Partial<Record<ResourceVerb, string>>;
}

// One object of a custom resource, as "crds.instances" lists it.
export interface CustomResourceRow extends SummaryRow {
  status?: string;
  age?: string;
  creationTimestamp?: string;
}
