// The records of the operations methods: permissions, the fleet snapshot,
// the drift scan and the generic resource calls its apply makes.

export type SubjectKind = 'ServiceAccount' | 'User' | 'Group';

export interface AccessSubject {
  kind: SubjectKind;
  name: string;
  namespace?: string;
  groups?: string[];
}

// Empty members are left out before sending.
export interface AccessOperation {
  namespace?: string;
  verb?: string;
  apiGroup?: string;
  resource?: string;
  subresource?: string;
  resourceName?: string;
  nonResourceURL?: string;
  clusterScoped: boolean;
}

export interface RuleEvidence {
  verbs: string[] | null;
  apiGroups: string[] | null;
  resources: string[] | null;
  resourceNames: string[] | null;
  nonResourceURLs: string[] | null;
  scope: string;
  namespace?: string;
  bindingKind: string;
  bindingName: string;
  roleKind: string;
  roleName: string;
  ruleIndex: number;
}

export interface BindingSubject {
  kind: string;
  name: string;
  namespace?: string;
}

export interface BindingEvidence {
  kind: string;
  name: string;
  namespace?: string;
  roleKind: string;
  roleName: string;
  subjects: BindingSubject[] | null;
}

export interface NamespaceAccess {
  namespace: string;
  clusterWide: boolean;
  ruleCount: number;
  verbs: string[] | null;
}

// A rule as the API server reports it for the current identity.
export interface ReportedRule {
  verbs: string[] | null;
  apiGroups: string[] | null;
  resources: string[] | null;
  resourceNames: string[] | null;
  nonResourceURLs: string[] | null;
}

// The current identity's own rules in one namespace, cluster-wide ones included.
export interface RulesReview {
  namespace?: string;
  rules: ReportedRule[] | null;
  incomplete: boolean;
  evaluationError?: string;
}

export interface EffectivePermissions {
  subject: AccessSubject;
  clusterRules: RuleEvidence[] | null;
  namespaceRules: RuleEvidence[] | null;
  namespaces: NamespaceAccess[] | null;
  bindings: BindingEvidence[] | null;
  warnings: string[] | null;
  generatedAt: string;
  // Only when the subject is the current identity.
  serverRules?: RulesReview;
}

export interface AccessReview {
  allowed: boolean;
  authoritative: boolean;
  reason?: string;
  evaluationError?: string;
  // "SelfSubjectAccessReview" when the current identity asked about itself.
  kind?: string;
}

export interface AccessDecision {
  // Absent when it cannot be told (reason "cannot_read_rbac").
  allowed?: boolean;
  reason: string;
  summary: string;
  matchedRules: RuleEvidence[] | null;
  matchedBindings: BindingEvidence[] | null;
  sar?: AccessReview;
  warnings: string[] | null;
  // The rule a role would need, when none grants the operation.
  missingRule?: ReportedRule;
  // What the server refused, when it cannot be told.
  refused?: string[];
}

export interface CurrentIdentity {
  kind?: string;
  name: string;
  namespace?: string;
  groups?: string[];
}

export type FleetHealth = 'healthy' | 'degraded' | 'offline';

export interface DegradedWorkloadsByKind {
  deployments: number;
  replicaSets: number;
  statefulSets: number;
  daemonSets: number;
  jobs: number;
  cronJobs: number;
}

export interface FleetCluster {
  contextName: string;
  cluster: string;
  server: string;
  provider: string;
  authType: string;
  isCurrent?: boolean;
  status: FleetHealth | (string & {});
  error?: string;
  totalNodes: number;
  readyNodes: number;
  totalPods: number;
  runningPods: number;
  pendingPods: number;
  failedPods: number;
  degradedWorkloads: number;
  degradedWorkloadsByKind?: DegradedWorkloadsByKind;
  warningCount: number;
  totalCpuCores: number;
  cpuPercent: number;
  cpuUsagePercent?: number;
  totalMemoryGiB: number;
  memoryPercent: number;
  memoryUsagePercent?: number;
  hasMetrics: boolean;
  // The overview's parts the identity may not read ("nodes", "pods", ...).
  unread?: string[];
  // Pods the pod health rule calls failing, of any phase.
  unhealthyPods?: number;
  // The other contexts that reach the same cluster.
  sameClusterAs?: string[];
  // The UID of the cluster's kube-system namespace, when the identity may read it.
  clusterUid?: string;
  // How the row's cluster was known: by that UID, or by server URL and CA
  // where the UID could not be read.
  clusterMatch?: 'namespaceUid' | 'server' | (string & {});
  // Whether this row's figures are the ones its cluster adds to the totals:
  // of the contexts of one cluster only the one that read most counts.
  countedInTotals?: boolean;
  fetchedAt: string;
}

export interface FleetTotals {
  total: number;
  healthy: number;
  degraded: number;
  offline: number;
  totalNodes: number;
  readyNodes: number;
  totalPods: number;
  runningPods: number;
  failedPods: number;
  degradedWorkloads: number;
  warningCount: number;
  // Distinct clusters behind the rows; `total` counts the rows (contexts).
  clusters?: number;
  unhealthyPods?: number;
  // Of those clusters, how many each figure was read from: an offline
  // cluster and one whose identity may not read the part add zeros that are
  // no counts.
  readFrom?: FleetReadFrom;
}

export interface FleetReadFrom {
  nodes: number;
  pods: number;
  workloads: number;
  events: number;
}

export interface FleetOverview {
  clusters: FleetCluster[] | null;
  totals: FleetTotals;
  fetchedAt?: string;
}

export type DriftStatus = 'clean' | 'changed' | 'missing' | 'error';

export interface DriftRow {
  apiVersion: string;
  kind: string;
  resource: string;
  name: string;
  namespace?: string;
  sourceFile: string;
  status: DriftStatus | (string & {});
  desiredYaml: string;
  liveYaml?: string;
  message?: string;
  // The other files that write the same object.
  alsoIn?: string[];
}

export interface DriftReport {
  contextName?: string;
  path: string;
  scannedAt: string;
  total: number;
  clean: number;
  changed: number;
  missing: number;
  errors: number;
  resources: DriftRow[] | null;
}

export interface ResourceCapabilities {
  get: boolean;
  create: boolean;
  update: boolean;
  delete: boolean;
  reasons?: Record<string, string>;
}

export interface AppliedResource {
  apiVersion: string;
  kind: string;
  resource: string;
  name: string;
  namespace?: string;
  created: boolean;
  dryRun: boolean;
  yaml: string;
}
