// The shape of the cluster store: its fields and the actions of its slices.

import type {
  ClusterOverviewResult,
  DetectedContextInfo,
  DiagnosticResult,
  ExecPodResult,
  ImportDetectedItem,
  ImportKubeconfigResult,
  MethodName,
  NetworkingCountsResult,
  ParamsOf,
  PodEventItem,
  PodLogsResult,
} from '@/lib/engine-api';
import type { StreamLoss } from '@/lib/ipc';
import type { Reach, WatchStates } from './currency';
import type { ListFields, ListKind, ListLoaders, LoadOutcome } from './list-kinds';
import type { NetworkActions, NetworkFields } from './network-state';

export type * from './network-state';
import type { ResourceEditorActions, ResourceEditorFields } from './resource-editor-state';

export type ConnectionStatus = 'checking' | 'connected' | 'degraded' | 'offline';
export type RbacMode = 'cluster-admin' | 'namespace-scoped';

// What an action came to: callers show success only for `ok`.
export type Outcome = LoadOutcome;
export type SwitchOutcome = Outcome | { ok: false; message: string; superseded: true };

export interface ContextEntry {
  name: string;
  cluster: string;
  server: string;
  provider: string;
  authType: string;
  namespace: string;
  // The kubeconfig file the engine reads the context from, when it said.
  configPath?: string;
  status: ConnectionStatus;
  latencyMs: number;
}

export interface PodRef {
  name: string;
  namespace: string;
  // The context the pod was shown in; a dialog opened on it acts there only.
  context?: string;
  [member: string]: unknown;
}

export interface WorkloadTarget {
  name: string;
  namespace: string;
}

export interface BulkWorkloadAction {
  // The context the targets were selected in (stamped when the dialog opens).
  context?: string;
  kind: string;
  action: 'delete' | 'restart';
  targets: WorkloadTarget[];
  onCompleted?: () => void;
}

// The request of the workload action dialog: what to do to which controller,
// with the row's settings the dialog explains.
export type WorkloadKind = 'Deployment' | 'ReplicaSet' | 'StatefulSet' | 'DaemonSet' | 'Job' | 'CronJob';
export type WorkloadVerb = 'scale' | 'restart' | 'delete' | 'suspend' | 'resume' | 'trigger';
export interface WorkloadActionRequest {
  // The context the controller was shown in (stamped when the dialog opens).
  context?: string;
  kind: WorkloadKind;
  action: WorkloadVerb;
  name: string;
  namespace: string;
  replicas?: number;
  ownerDeployment?: string;
  serviceName?: string;
  updateStrategy?: string;
  partition?: number;
  podManagementPolicy?: string;
  pvcRetentionWhenScaled?: string;
  pvcRetentionWhenDeleted?: string;
  maxUnavailable?: string;
  maxSurge?: string;
  ownerCronJob?: string;
  active?: number;
  schedule?: string;
  concurrencyPolicy?: string;
  suspend?: boolean;
}

export interface BulkOutcome {
  succeeded: number;
  failed: number;
}

export type KubeconfigTab = 'auto' | 'browse' | 'paste' | 'manage';

export interface ConnectionFields {
  currentContext: string;
  currentNamespace: string;
  availableContexts: ContextEntry[];
  configPath: string;
  availableNamespaces: string[];
  connectionStatus: ConnectionStatus;
  serverVersion: string;
  latencyMs: number;
  diagnosticResult: DiagnosticResult | null;
  rbacMode: RbacMode;
  // The server's refusal to list the namespaces of the current context, when it refused.
  namespacesRefusal: string | null;
  clusterOverview: ClusterOverviewResult | null;
  // Why the latest overview load failed; null once one succeeds.
  overviewError: { message: string; code?: string } | null;
  isOverviewLoading: boolean;
  isLoading: boolean;
  // The engine's evidence of the current context's reach; null before any.
  reach: Reach | null;
  // While the page's event stream from the engine is down (browser mode): no
  // change reaches any screen, whatever the engine's watches see.
  streamLoss: StreamLoss | null;
}

export interface ExtraListFields {
  gatewayApiAvailable: boolean;
  podNodeFilter: string | null;
  podLabelFilter: string | null;
  podLabelFilterSource: string | null;
  // The CronJob whose Jobs are shown: a name is unique only within its namespace.
  jobOwnerFilter: WorkloadTarget | null;
  jobsViewMode: string;
  networkingCounts: NetworkingCountsResult | null;
  isNetworkingCountsLoading: boolean;
  hasLoadedNetworkingCountsOnce: boolean;
  // Per list of the current context: when it was last read and why its
  // latest read failed (null once one succeeds).
  listReads: Partial<Record<ListKind, ListRead>>;
  // Per list of the current context: the state of its watch.
  watchStates: WatchStates;
}

export interface ListRead {
  at: number | null; // ms since the epoch; null before a read succeeded
  error: string | null;
  // The namespace param the list was read with ("" for every namespace): a
  // read of another namespace is no read of this one.
  scope?: string;
}

export interface DialogFields {
  selectedResource: unknown;
  isInspectorOpen: boolean;
  isInspectorEditDirty: boolean;
  // What waits on the discard guard: an action that leaves a drawer holding edits.
  inspectorLeave: { then: () => void; kept?: () => void } | null;
  isKubeconfigModalOpen: boolean;
  kubeconfigModalTab: KubeconfigTab;
  isEndpointModalOpen: boolean;
  endpointModalContextName: string;
  endpointModalCurrentServer: string;
  splashDismissed: boolean;
  autoRefreshInterval: number;
  logsModalPod: PodRef | null;
  execModalPod: PodRef | null;
  deleteConfirmPod: PodRef | null;
  restartConfirmPod: PodRef | null;
  bulkDeleteConfirmPods: PodRef[] | null;
  bulkRestartConfirmPods: PodRef[] | null;
  workloadAction: WorkloadActionRequest | null;
  bulkWorkloadAction: BulkWorkloadAction | null;
  detectedSystemConfigs: DetectedContextInfo[];
  isDetectingConfigs: boolean;
}

export interface DialogActions {
  openInspector: (resource: unknown) => void;
  closeInspector: () => void;
  setInspectorEditDirty: (dirty: boolean) => void;
  // Closes the drawer, then runs `then`; with unapplied edits it asks first
  // and runs `kept` instead when the user keeps them.
  leaveInspector: (then?: () => void, kept?: () => void) => void;
  answerInspectorLeave: (discard: boolean) => void;
  openKubeconfigModal: (tab?: KubeconfigTab) => void;
  closeKubeconfigModal: () => void;
  openEndpointModal: (contextName: string, server: string) => void;
  closeEndpointModal: () => void;
  setSplashDismissed: (dismissed: boolean) => void;
  setAutoRefreshInterval: (ms: number) => void;
  setConnectionStatus: (status: ConnectionStatus) => void;
  setServerInfo: (version: string, latencyMs: number) => void;
  openLogsModal: (pod: PodRef) => void;
  closeLogsModal: () => void;
  openExecModal: (pod: PodRef) => void;
  closeExecModal: () => void;
  openDeleteConfirm: (pod: PodRef) => void;
  closeDeleteConfirm: () => void;
  openRestartConfirm: (pod: PodRef) => void;
  closeRestartConfirm: () => void;
  openBulkDeleteConfirm: (pods: PodRef[]) => void;
  closeBulkDeleteConfirm: () => void;
  openBulkRestartConfirm: (pods: PodRef[]) => void;
  closeBulkRestartConfirm: () => void;
  openWorkloadAction: (action: WorkloadActionRequest) => void;
  closeWorkloadAction: () => void;
  openBulkWorkloadAction: (action: BulkWorkloadAction) => void;
  closeBulkWorkloadAction: () => void;
}

export interface ConnectionActions {
  loadContexts: () => Promise<Outcome>;
  diagnoseContext: (name?: string) => Promise<DiagnosticResult | null>;
  loadNamespaces: (name?: string) => Promise<LoadOutcome>;
  switchContext: (name: string) => Promise<SwitchOutcome>;
  setCurrentNamespace: (namespace: string) => void;
  loadClusterOverview: (contextName?: string, namespace?: string) => Promise<ClusterOverviewResult | null>;
  initEventListener: () => Promise<() => void>;
}

// Action params: the method's own, with the context optional (the current one).
type Params<M extends MethodName> = Omit<ParamsOf<M>, 'contextName'> & {
  contextName?: string;
};

export interface ListActions {
  // Reads a list on screen again for the current context and namespace: no
  // spinner, and a failure keeps the rows shown (its reason in listReads).
  refreshList: (kind: ListKind) => Promise<LoadOutcome>;
  loadNetworkingCounts: (namespace?: string, contextName?: string) => Promise<LoadOutcome>;
  setPodNodeFilter: (node: string | null) => void;
  setPodLabelFilter: (filter: string | null, source?: string | null) => void;
  setJobOwnerFilter: (owner: WorkloadTarget | null) => void;
  setJobsViewMode: (mode: string) => void;
  getPodYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getDeploymentYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getReplicaSetYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getStatefulSetYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getDaemonSetYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getJobYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getCronJobYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getServiceYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getEndpointsYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getIngressYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getGatewayResourceYaml: (kind: string, name: string, namespace: string, contextName?: string) => Promise<string>;
  getNetworkPolicyYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getConfigMapYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getSecretYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getPersistentVolumeYaml: (name: string, contextName?: string) => Promise<string>;
  getStorageClassYaml: (name: string, contextName?: string) => Promise<string>;
  getServiceAccountYaml: (name: string, namespace: string, contextName?: string) => Promise<string>;
  getRBACResourceYaml: (kind: string, name: string, namespace: string, contextName?: string) => Promise<string>;
  getCRDYaml: (name: string, contextName?: string) => Promise<string>;
  getPodEvents: (podName: string, namespace: string, contextName?: string) => Promise<PodEventItem[]>;
}

export interface WorkloadActions {
  getPodLogs: (params: Params<'pods.logs'>) => Promise<PodLogsResult>;
  execPod: (params: Params<'pods.exec'>) => Promise<ExecPodResult>;
  deletePod: (params: Params<'pods.delete'>) => Promise<void>;
  restartPod: (params: Params<'pods.restart'>) => Promise<void>;
  restartDeployment: (params: Params<'deployments.restart'>) => Promise<void>;
  scaleDeployment: (params: Params<'deployments.scale'>) => Promise<void>;
  deleteDeployment: (params: Params<'deployments.delete'>) => Promise<void>;
  scaleReplicaSet: (params: Params<'replicasets.scale'>) => Promise<void>;
  deleteReplicaSet: (params: Params<'replicasets.delete'>) => Promise<void>;
  restartStatefulSet: (params: Params<'statefulsets.restart'>) => Promise<void>;
  scaleStatefulSet: (params: Params<'statefulsets.scale'>) => Promise<void>;
  deleteStatefulSet: (params: Params<'statefulsets.delete'>) => Promise<void>;
  restartDaemonSet: (params: Params<'daemonsets.restart'>) => Promise<void>;
  deleteDaemonSet: (params: Params<'daemonsets.delete'>) => Promise<void>;
  deleteJob: (params: Params<'jobs.delete'>) => Promise<void>;
  deleteCronJob: (params: Params<'cronjobs.delete'>) => Promise<void>;
  suspendCronJob: (params: Params<'cronjobs.suspend'>) => Promise<void>;
  resumeCronJob: (params: Params<'cronjobs.resume'>) => Promise<void>;
  triggerCronJob: (params: Params<'cronjobs.trigger'>) => Promise<string>;
  bulkDeletePods: (pods: WorkloadTarget[], force: boolean, contextName: string) => Promise<BulkOutcome>;
  bulkRestartPods: (pods: WorkloadTarget[], contextName: string) => Promise<BulkOutcome>;
  executeBulkWorkloadAction: (action: BulkWorkloadAction) => Promise<BulkOutcome>;
}

export interface KubeconfigActions {
  importKubeconfig: (params: ParamsOf<'clusters.importKubeconfig'>) => Promise<ImportKubeconfigResult>;
  detectSystemConfigs: () => Promise<DetectedContextInfo[]>;
  importDetectedContexts: (items: ImportDetectedItem[]) => Promise<ImportKubeconfigResult>;
  deleteContext: (name: string) => Promise<boolean>;
  clearAllContexts: () => Promise<Outcome>;
  updateEndpoint: (contextName: string, newServer: string, insecure: boolean) => Promise<void>;
}

export type ClusterState = ConnectionFields &
  ListFields &
  ExtraListFields &
  DialogFields &
  DialogActions &
  ConnectionActions &
  ListLoaders &
  ListActions &
  WorkloadActions &
  KubeconfigActions &
  NetworkFields &
  NetworkActions &
  ResourceEditorFields &
  ResourceEditorActions;

export type SetState = (partial: Partial<ClusterState> | ((state: ClusterState) => Partial<ClusterState>)) => void;
export type GetState = () => ClusterState;
