// The record a view hands to the inspector, and what the drawer derives from it.

import { editTargetFor } from '@/lib/resources/resource-kinds';

export interface SelectedResource {
  kind: string;
  name: string;
  // Empty or "Cluster Scope" for cluster-scoped kinds.
  namespace: string;
  status: string;
  // The list row the resource came from: a pod row for a pod, a node summary for a node.
  data: Record<string, unknown>;
  initialTab?: string;
}

export const isSelectedResource = (value: unknown): value is SelectedResource =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as SelectedResource).kind === 'string' &&
  typeof (value as SelectedResource).name === 'string';

export type KindGroup = 'node' | 'workload' | 'config' | 'access' | 'networking' | 'pod';

const groups: Record<string, KindGroup> = {
  Node: 'node',
  Deployment: 'workload',
  ReplicaSet: 'workload',
  StatefulSet: 'workload',
  DaemonSet: 'workload',
  Job: 'workload',
  CronJob: 'workload',
  ConfigMap: 'config',
  Secret: 'config',
  PersistentVolume: 'config',
  StorageClass: 'config',
  ServiceAccount: 'access',
  Role: 'access',
  ClusterRole: 'access',
  RoleBinding: 'access',
  ClusterRoleBinding: 'access',
  CustomResourceDefinition: 'access',
  Service: 'networking',
  Endpoints: 'networking',
  Ingress: 'networking',
  GatewayClass: 'networking',
  Gateway: 'networking',
  HTTPRoute: 'networking',
  GRPCRoute: 'networking',
  NetworkPolicy: 'networking',
};

export const kindGroup = (kind: string): KindGroup => (Object.hasOwn(groups, kind) ? groups[kind]! : 'pod');

// The kinds whose list rows carry conditions, in the order their data is read.
export const CONDITION_KINDS = ['Deployment', 'ReplicaSet', 'StatefulSet', 'DaemonSet', 'Job'];

export const isConfigEditKind = (kind: string) => kind === 'ConfigMap' || kind === 'Secret';

export const canEditGenericResource = (r: Pick<SelectedResource, 'kind' | 'name' | 'namespace'>) =>
  !isConfigEditKind(r.kind) && editTargetFor(r.kind, r.name, r.namespace) !== null;

export const isEditable = (r: Pick<SelectedResource, 'kind' | 'name' | 'namespace'>) =>
  isConfigEditKind(r.kind) || canEditGenericResource(r);

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export const workloadConditions = (r: SelectedResource): unknown[] =>
  CONDITION_KINDS.includes(r.kind) ? listOf(r.data.conditions) : [];
export const podContainers = (r: SelectedResource): unknown[] => listOf(r.data.containers);
export const podConditions = (r: SelectedResource): unknown[] => listOf(r.data.conditions);

// The namespace an object is fetched in: its own when it has one, then the
// pod row's, then that of a loaded pod of the same name, else "default".
export function fetchNamespace(r: SelectedResource, pods: Iterable<{ name: string; namespace: string }>): string {
  const own = r.namespace;
  if (own && own !== 'all' && own !== 'Cluster Scope') return own;
  const fromRow = typeof r.data.namespace === 'string' ? r.data.namespace : '';
  if (fromRow && fromRow !== 'all' && fromRow !== 'Cluster Scope') return fromRow;
  for (const pod of pods) if (pod.name === r.name && pod.namespace) return pod.namespace;
  return 'default';
}
