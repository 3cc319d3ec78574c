// The kinds the generic resource editor knows, with their API coordinates
// and the store list each one is shown in, and the edit and create targets
// built from them.

import type { ListKind } from '@/stores/cluster/list-kinds';

export interface ResourceKindSpec {
  apiVersion: string;
  resource: string;
  namespaced: boolean;
  // The store list that shows objects of this kind.
  list: ListKind;
  // A change moves the networking counts too.
  networking?: true;
}

export const resourceKinds = {
  Pod: { apiVersion: 'v1', resource: 'pods', namespaced: true, list: 'pods' },
  Deployment: { apiVersion: 'apps/v1', resource: 'deployments', namespaced: true, list: 'deployments' },
  ReplicaSet: { apiVersion: 'apps/v1', resource: 'replicasets', namespaced: true, list: 'replicaSets' },
  StatefulSet: { apiVersion: 'apps/v1', resource: 'statefulsets', namespaced: true, list: 'statefulSets' },
  DaemonSet: { apiVersion: 'apps/v1', resource: 'daemonsets', namespaced: true, list: 'daemonSets' },
  Job: { apiVersion: 'batch/v1', resource: 'jobs', namespaced: true, list: 'jobs' },
  CronJob: { apiVersion: 'batch/v1', resource: 'cronjobs', namespaced: true, list: 'cronJobs' },
  Service: { apiVersion: 'v1', resource: 'services', namespaced: true, list: 'services', networking: true },
  Endpoints: { apiVersion: 'v1', resource: 'endpoints', namespaced: true, list: 'endpoints', networking: true },
  Ingress: {
    apiVersion: 'networking.k8s.io/v1',
    resource: 'ingresses',
    namespaced: true,
    list: 'ingresses',
    networking: true,
  },
  NetworkPolicy: {
    apiVersion: 'networking.k8s.io/v1',
    resource: 'networkpolicies',
    namespaced: true,
    list: 'networkPolicies',
    networking: true,
  },
  ConfigMap: { apiVersion: 'v1', resource: 'configmaps', namespaced: true, list: 'configMaps' },
  Secret: { apiVersion: 'v1', resource: 'secrets', namespaced: true, list: 'secrets' },
  PersistentVolume: { apiVersion: 'v1', resource: 'persistentvolumes', namespaced: false, list: 'persistentVolumes' },
  StorageClass: {
    apiVersion: 'storage.k8s.io/v1',
    resource: 'storageclasses',
    namespaced: false,
    list: 'storageClasses',
  },
  ServiceAccount: { apiVersion: 'v1', resource: 'serviceaccounts', namespaced: true, list: 'serviceAccounts' },
  Role: { apiVersion: 'rbac.authorization.k8s.io/v1', resource: 'roles', namespaced: true, list: 'rbacResources' },
  ClusterRole: {
    apiVersion: 'rbac.authorization.k8s.io/v1',
    resource: 'clusterroles',
    namespaced: false,
    list: 'rbacResources',
  },
  RoleBinding: {
    apiVersion: 'rbac.authorization.k8s.io/v1',
    resource: 'rolebindings',
    namespaced: true,
    list: 'rbacResources',
  },
  ClusterRoleBinding: {
    apiVersion: 'rbac.authorization.k8s.io/v1',
    resource: 'clusterrolebindings',
    namespaced: false,
    list: 'rbacResources',
  },
  CustomResourceDefinition: {
    apiVersion: 'apiextensions.k8s.io/v1',
    resource: 'customresourcedefinitions',
    namespaced: false,
    list: 'crds',
  },
  GatewayClass: {
    apiVersion: 'gateway.networking.k8s.io/v1',
    resource: 'gatewayclasses',
    namespaced: false,
    list: 'gatewayResources',
    networking: true,
  },
  Gateway: {
    apiVersion: 'gateway.networking.k8s.io/v1',
    resource: 'gateways',
    namespaced: true,
    list: 'gatewayResources',
    networking: true,
  },
  HTTPRoute: {
    apiVersion: 'gateway.networking.k8s.io/v1',
    resource: 'httproutes',
    namespaced: true,
    list: 'gatewayResources',
    networking: true,
  },
  GRPCRoute: {
    apiVersion: 'gateway.networking.k8s.io/v1',
    resource: 'grpcroutes',
    namespaced: true,
    list: 'gatewayResources',
    networking: true,
  },
} as const satisfies Record<string, ResourceKindSpec>;

export type ResourceKind = keyof typeof resourceKinds;

export const isResourceKind = (kind: string): kind is ResourceKind => Object.hasOwn(resourceKinds, kind);

export const kindSpec = (kind: string): ResourceKindSpec | undefined =>
  isResourceKind(kind) ? resourceKinds[kind] : undefined;

// An object's coordinates for the generic resource methods.
export interface ResourceRef {
  apiVersion: string;
  kind: string;
  resource: string;
  name: string;
  namespace: string;
}

export interface ResourceTarget extends ResourceRef {
  mode: 'edit' | 'create';
}

function targetFor(kind: string, name: string, namespace: string, mode: ResourceTarget['mode']) {
  const spec = kindSpec(kind);
  if (!spec) return null;
  const scoped = spec.namespaced ? (namespace && namespace !== 'all' ? namespace : 'default') : '';
  return { apiVersion: spec.apiVersion, kind, resource: spec.resource, name, namespace: scoped, mode };
}

export const editTargetFor = (kind: string, name: string, namespace: string): ResourceTarget | null =>
  targetFor(kind, name, namespace, 'edit');

export const createTargetFor = (kind: string, namespace: string): ResourceTarget | null =>
  targetFor(kind, '', namespace, 'create');

export function manifestSkeleton(target: Pick<ResourceRef, 'apiVersion' | 'kind' | 'name' | 'namespace'>): string {
  const lines = [
    `apiVersion: ${target.apiVersion}`,
    `kind: ${target.kind}`,
    'metadata:',
    `  name: ${target.name || `new-${target.kind.toLowerCase()}`}`,
  ];
  if (target.namespace) lines.push(`  namespace: ${target.namespace}`);
  return `${lines.join('\n')}\n`;
}
