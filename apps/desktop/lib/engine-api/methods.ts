// Every engine method the interface calls, with its params and result, and
// the check its reply passes at the boundary. Calling a method that is not
// listed, or with params of another shape, does not compile.

import type * as W from './wire-types';
import type * as R from './workload-rows';
import { list, namespacedRow, orNull, row, shape, type ReplyCheck } from './reply-checks';

// Workload controller rows: the status drives every screen's pills.
const workloadRow = shape({ name: 'string', namespace: 'string', status: 'string' });

interface Scope {
  contextName: string;
}
interface NamespacedScope extends Scope {
  namespace: string;
}
interface Named extends NamespacedScope {
  name: string;
}
interface PodTarget extends NamespacedScope {
  podName: string;
}
// One object of any kind; the namespace is left out for cluster-scoped ones.
interface ResourceRef extends Scope {
  apiVersion: string;
  kind: string;
  resource: string;
  name: string;
  namespace?: string;
}

type Method<P, R> = { params: P; result: R };
type ListMethod<Row extends W.SummaryRow = W.SummaryRow> = Method<NamespacedScope, W.ListResult<Row>>;
type ClusterListMethod<Row extends W.SummaryRow = W.SummaryRow> = Method<Scope, W.ListResult<Row>>;
type YamlMethod<P> = Method<P, W.YamlResult | null>;
type Action<P = Named> = Method<P, W.ActionResult | null>;

export interface EngineMethods {
  handshake: Method<{ clientVersion: string; protocolVersion: string; capabilities: string[] }, W.HandshakeResult>;
  'clusters.listContexts': Method<undefined, W.ListContextsResult>;
  'clusters.switchContext': Method<Scope, W.SwitchContextResult>;
  'clusters.listNamespaces': Method<Scope, W.NamespacesResult>;
  'clusters.diagnose': Method<Scope, W.DiagnosticResult | null>;
  'clusters.overview': Method<NamespacedScope, W.ClusterOverviewResult | null>;
  'clusters.importKubeconfig': Method<
    { rawYaml: string; name?: string } | { files: Array<{ rawYaml: string; name: string }> },
    W.ImportKubeconfigResult
  >;
  'clusters.detectSystemConfigs': Method<undefined, W.DetectSystemConfigsResult>;
  'clusters.importDetected': Method<{ contexts: W.ImportDetectedItem[] }, W.ImportKubeconfigResult>;
  'clusters.deleteContext': Method<Scope, W.ActionResult | null>;
  'clusters.clearAll': Method<undefined, W.ActionResult | null>;
  'clusters.updateEndpoint': Method<Scope & { newServer: string; insecure: boolean }, W.UpdateEndpointResult>;

  'pods.list': ListMethod<W.PodSummary>;
  'deployments.list': ListMethod<R.DeploymentSummary>;
  'replicasets.list': ListMethod<R.ReplicaSetSummary>;
  'statefulsets.list': ListMethod<R.StatefulSetSummary>;
  'daemonsets.list': ListMethod<R.DaemonSetSummary>;
  'jobs.list': ListMethod<R.JobSummary>;
  'cronjobs.list': ListMethod<R.CronJobSummary>;
  'services.list': ListMethod<W.ServiceSummary>;
  'endpoints.list': ListMethod<W.EndpointsSummary>;
  'ingresses.list': ListMethod<W.IngressSummary>;
  'gatewayresources.list': Method<NamespacedScope, W.GatewayListResult>;
  'networkpolicies.list': ListMethod<W.NetworkPolicySummary>;
  'configmaps.list': ListMethod<W.ConfigMapSummary>;
  'secrets.list': ListMethod<W.SecretSummary>;
  'serviceaccounts.list': ListMethod<W.ServiceAccountSummary>;
  'rbac.list': ListMethod<W.RBACResourceSummary>;
  'persistentvolumes.list': ClusterListMethod<W.PersistentVolumeSummary>;
  'storageclasses.list': ClusterListMethod<W.StorageClassSummary>;
  'crds.list': ClusterListMethod<W.CRDSummary>;
  'networking.counts': Method<NamespacedScope, W.NetworkingCountsResult | null>;

  'pods.yaml': YamlMethod<PodTarget>;
  'deployments.yaml': YamlMethod<NamespacedScope & { deploymentName: string }>;
  'replicasets.yaml': YamlMethod<NamespacedScope & { replicaSetName: string }>;
  'statefulsets.yaml': YamlMethod<NamespacedScope & { statefulSetName: string }>;
  'daemonsets.yaml': YamlMethod<NamespacedScope & { daemonSetName: string }>;
  'jobs.yaml': YamlMethod<NamespacedScope & { jobName: string }>;
  'cronjobs.yaml': YamlMethod<NamespacedScope & { cronJobName: string }>;
  'services.yaml': YamlMethod<NamespacedScope & { serviceName: string }>;
  'endpoints.yaml': YamlMethod<NamespacedScope & { endpointsName: string }>;
  'ingresses.yaml': YamlMethod<NamespacedScope & { ingressName: string }>;
  'gatewayresources.yaml': YamlMethod<Named & { kind: string }>;
  'networkpolicies.yaml': YamlMethod<NamespacedScope & { networkPolicyName: string }>;
  'configmaps.yaml': YamlMethod<Named>;
  'secrets.yaml': YamlMethod<Named>;
  'persistentvolumes.yaml': YamlMethod<Scope & { name: string }>;
  'storageclasses.yaml': YamlMethod<Scope & { name: string }>;
  'serviceaccounts.yaml': YamlMethod<Named>;
  'rbac.yaml': YamlMethod<Named & { kind: string }>;
  'crds.yaml': YamlMethod<Scope & { name: string }>;
  'pods.events': Method<PodTarget, W.PodEventsResult | null>;

  'pods.logs': Method<
    PodTarget & {
      container?: string;
      tailLines?: number;
      previous?: boolean;
      timestamps?: boolean;
      sinceSeconds?: number;
    },
    W.PodLogsResult
  >;
  'pods.exec': Method<PodTarget & { container?: string; command: string[] }, W.ExecPodResult>;
  'pods.delete': Action<PodTarget & { gracePeriodSeconds?: number }>;
  'pods.restart': Action<PodTarget>;
  'deployments.restart': Action;
  'deployments.scale': Action<Named & { replicas: number }>;
  'deployments.delete': Action;
  'replicasets.scale': Action<Named & { replicas: number }>;
  'replicasets.delete': Action;
  'statefulsets.restart': Action;
  'statefulsets.scale': Action<Named & { replicas: number }>;
  'statefulsets.delete': Action;
  'daemonsets.restart': Action;
  'daemonsets.delete': Action;
  'jobs.delete': Action;
  'cronjobs.delete': Action;
  'cronjobs.suspend': Action;
  'cronjobs.resume': Action;
  'cronjobs.trigger': Method<Named, W.TriggerCronJobResult | null>;
  'configmaps.editData': Method<Named, W.ConfigMapEditData>;
  'configmaps.apply': Method<
    Named & { resourceVersion: string; data: Record<string, string>; binaryData: Record<string, string> },
    W.ConfigStorageUpdateResult
  >;
  'secrets.reveal': Method<Named, W.SecretEditData>;
  'secrets.apply': Method<
    Named & { resourceVersion: string; entries: W.SecretEditEntry[] },
    W.ConfigStorageUpdateResult
  >;

  // Operations screens.
  'access.currentIdentity': Method<Scope, W.CurrentIdentity>;
  'access.effective': Method<Scope & { subject: W.AccessSubject; namespace?: string }, W.EffectivePermissions>;
  'access.explain': Method<Scope & { subject: W.AccessSubject; operation: W.AccessOperation }, W.AccessDecision>;
  'clusters.fleetOverview': Method<undefined, W.FleetOverview | null>;
  'gitops.scan': Method<Scope & { path: string }, W.DriftReport>;
  // Diagnosis, network observability and port forwards.
  'pods.diagnose': Method<PodTarget, W.PodDiagnosis>;
  'networking.diagnoseService': Method<
    NamespacedScope & { serviceName: string; probePort?: number },
    W.DiagnoseServiceResult
  >;
  // The pod and object counts of one namespace, or of all when it is left out.
  'networking.observability': Method<Scope & { namespace?: string }, W.NetworkObservabilityResult>;
  'cilium.list': Method<NamespacedScope, W.CiliumResourcesResult>;
  'cilium.hubbleFlows': Method<NamespacedScope & { number: number }, W.HubbleFlowsResult>;
  // Watches that keep a list current (changes arrive as "resources.changed").
  'watch.subscribe': Method<Scope & { kind: string; namespace: string }, W.WatchSubscription>;
  'watch.unsubscribe': Method<{ watchId: string }, W.ActionResult | null>;
  'portforwards.list': Method<undefined, { items: W.PortForwardSession[] | null }>;
  'portforwards.start': Method<W.PortForwardRequest, W.PortForwardSession>;
  'portforwards.stop': Method<{ id: string }, W.PortForwardSession>;
  // Generic resources: the namespace is left out for a cluster-scoped object.
  'resources.get': Method<ResourceRef, W.ResourceGetResult>;
  'resources.apply': Method<
    Scope & { yaml: string; resource?: string; name?: string; namespace?: string; dryRun?: boolean },
    W.ResourceApplyResult
  >;
  'resources.delete': Method<ResourceRef, W.ResourceDeleteResult>;
  'resources.capabilities': Method<Omit<ResourceRef, 'name'> & { name?: string }, W.ResourceCapabilities>;

  // The objects of one custom resource; namespace "" lists every namespace.
  'crds.instances': Method<
    NamespacedScope & { group: string; version: string; resource: string },
    W.ListResult<W.CustomResourceRow>
  >;
}

export type MethodName = keyof EngineMethods;
export type ParamsOf<M extends MethodName> = EngineMethods[M]['params'];
export type ResultOf<M extends MethodName> = EngineMethods[M]['result'];

const contextSummary = shape({ name: 'string' });
const yaml = orNull(shape({ yaml: 'string?' }));
const action = orNull(shape({}));
const importResult = shape({
  success: 'boolean',
  importedContexts: 'list?',
  activeContext: 'string',
  totalContexts: 'number',
});
const stage = shape({ name: 'string', passed: 'boolean', latencyMs: 'number' });
const unreadPart = shape({ name: 'string', code: 'string', message: 'string' });
const portForward = shape({
  id: 'string',
  status: 'string',
  localPort: 'number',
  bytesSent: 'number',
  bytesReceived: 'number',
});

export const replyChecks: { [M in MethodName]: ReplyCheck } = {
  handshake: shape({
    engineVersion: 'string',
    protocolVersion: 'string',
    streamPort: 'number?',
    streamToken: 'string?',
  }),
  'clusters.listContexts': shape(
    { currentContext: 'string', configPath: 'string?', contexts: 'list?' },
    { member: 'contexts', row: contextSummary },
  ),
  'clusters.switchContext': shape({ activeContext: 'string', status: 'string' }),
  'clusters.listNamespaces': shape({ namespaces: 'list?' }),
  'clusters.diagnose': orNull((reply) => {
    const problem = shape({ clusterId: 'string', status: 'string', latencyMs: 'number', stages: 'object' })(reply);
    if (problem) return problem;
    for (const [name, value] of Object.entries((reply as { stages: Record<string, unknown> }).stages)) {
      const bad = stage(value);
      if (bad) return `stages.${name}: ${bad}`;
    }
    return undefined;
  }),
  'clusters.overview': orNull(
    shape(
      {
        warningEvents: 'list?',
        unread: 'list?',
        unreadFigures: 'list?',
        unhealthyPodList: 'list?',
        stale: 'boolean?',
        cachedAt: 'string?',
        staleReason: 'string?',
      },
      { member: 'unread', row: unreadPart },
    ),
  ),
  'clusters.importKubeconfig': importResult,
  'clusters.detectSystemConfigs': shape(
    { discoveredFiles: 'list?', contexts: 'list?' },
    { member: 'contexts', row: shape({ contextName: 'string', filePath: 'string', isImported: 'boolean' }) },
  ),
  'clusters.importDetected': importResult,
  'clusters.deleteContext': action,
  'clusters.clearAll': action,
  'clusters.updateEndpoint': shape({ success: 'boolean?' }),

  'pods.list': list(namespacedRow),
  'deployments.list': list(workloadRow),
  'replicasets.list': list(workloadRow),
  'statefulsets.list': list(workloadRow),
  'daemonsets.list': list(workloadRow),
  'jobs.list': list(workloadRow),
  'cronjobs.list': list(workloadRow),
  'services.list': list(namespacedRow),
  'endpoints.list': list(namespacedRow),
  'ingresses.list': list(namespacedRow),
  'gatewayresources.list': shape(
    { items: 'list?', totalCount: 'number?', available: 'boolean?' },
    { member: 'items', row: shape({ name: 'string', kind: 'string' }) },
  ),
  'networkpolicies.list': list(namespacedRow),
  'configmaps.list': list(namespacedRow),
  'secrets.list': list(namespacedRow),
  'serviceaccounts.list': list(namespacedRow),
  'rbac.list': list(shape({ name: 'string', kind: 'string' })),
  'persistentvolumes.list': list(row),
  'storageclasses.list': list(row),
  'crds.list': list(row),
  'networking.counts': orNull(shape({ unread: 'list?' }, { member: 'unread', row: unreadPart })),

  'pods.yaml': yaml,
  'deployments.yaml': yaml,
  'replicasets.yaml': yaml,
  'statefulsets.yaml': yaml,
  'daemonsets.yaml': yaml,
  'jobs.yaml': yaml,
  'cronjobs.yaml': yaml,
  'services.yaml': yaml,
  'endpoints.yaml': yaml,
  'ingresses.yaml': yaml,
  'gatewayresources.yaml': yaml,
  'networkpolicies.yaml': yaml,
  'configmaps.yaml': yaml,
  'secrets.yaml': yaml,
  'persistentvolumes.yaml': yaml,
  'storageclasses.yaml': yaml,
  'serviceaccounts.yaml': yaml,
  'rbac.yaml': yaml,
  'crds.yaml': yaml,
  'pods.events': orNull(shape({ events: 'list?' })),

  'pods.logs': shape({ logs: 'string', container: 'string', containers: 'list?' }),
  'pods.exec': shape({ stdout: 'string', stderr: 'string', exitCode: 'number' }),
  'pods.delete': action,
  'pods.restart': action,
  'deployments.restart': action,
  'deployments.scale': action,
  'deployments.delete': action,
  'replicasets.scale': action,
  'replicasets.delete': action,
  'statefulsets.restart': action,
  'statefulsets.scale': action,
  'statefulsets.delete': action,
  'daemonsets.restart': action,
  'daemonsets.delete': action,
  'jobs.delete': action,
  'cronjobs.delete': action,
  'cronjobs.suspend': action,
  'cronjobs.resume': action,
  'cronjobs.trigger': orNull(shape({ jobName: 'string?' })),
  'configmaps.editData': shape({ resourceVersion: 'string', immutable: 'boolean?', data: 'object' }),
  'configmaps.apply': shape({ resourceVersion: 'string' }),
  'secrets.reveal': shape(
    { resourceVersion: 'string', immutable: 'boolean?', type: 'string?', entries: 'list?' },
    { member: 'entries', row: shape({ key: 'string', value: 'string', binary: 'boolean' }) },
  ),
  'secrets.apply': shape({ resourceVersion: 'string' }),

  'access.currentIdentity': shape({ name: 'string', groups: 'list?' }),
  'access.effective': shape({
    subject: 'object',
    clusterRules: 'list?',
    namespaceRules: 'list?',
    namespaces: 'list?',
    bindings: 'list?',
    warnings: 'list?',
    generatedAt: 'string',
    serverRules: 'object?',
  }),
  'access.explain': shape({
    allowed: 'boolean?',
    reason: 'string',
    summary: 'string',
    matchedRules: 'list?',
    matchedBindings: 'list?',
    warnings: 'list?',
    missingRule: 'object?',
    refused: 'list?',
  }),
  'clusters.fleetOverview': orNull(
    shape(
      { clusters: 'list?', totals: 'object' },
      { member: 'clusters', row: shape({ contextName: 'string', status: 'string', fetchedAt: 'string' }) },
    ),
  ),
  'gitops.scan': shape(
    { path: 'string', scannedAt: 'string', total: 'number', resources: 'list?' },
    { member: 'resources', row: shape({ kind: 'string', name: 'string', status: 'string', desiredYaml: 'string' }) },
  ),
  'pods.diagnose': shape(
    {
      severity: 'string',
      title: 'string',
      healthy: 'boolean',
      evidence: 'list?',
      containers: 'list?',
      suggestedFixes: 'list?',
      suggestedCommands: 'list?',
    },
    { member: 'suggestedCommands', row: shape({ label: 'string', command: 'string' }) },
  ),
  'networking.diagnoseService': shape(
    { service: 'object', summary: 'string', dnsName: 'string', checks: 'list?' },
    { member: 'checks', row: shape({ id: 'string', label: 'string', status: 'string', message: 'string' }) },
  ),
  'networking.observability': shape(
    { cni: 'object', nodeCount: 'number', podCount: 'number', unread: 'list?' },
    { member: 'unread', row: unreadPart },
  ),
  'cilium.list': shape({ policies: 'list?', endpoints: 'list?', status: 'object' }),
  'cilium.hubbleFlows': shape({ flows: 'list?' }),
  'watch.subscribe': shape({ watchId: 'string', state: 'object' }),
  'watch.unsubscribe': action,
  'portforwards.list': shape({ items: 'list?' }, { member: 'items', row: portForward }),
  'portforwards.start': portForward,
  'portforwards.stop': portForward,
  'resources.get': shape({ kind: 'string', name: 'string', yaml: 'string' }),
  'resources.apply': shape({ kind: 'string', name: 'string', yaml: 'string', created: 'boolean' }),
  'resources.delete': shape({ deleted: 'boolean' }),
  'resources.capabilities': shape({ get: 'boolean', create: 'boolean', update: 'boolean', delete: 'boolean' }),
  'crds.instances': list(row),
};
