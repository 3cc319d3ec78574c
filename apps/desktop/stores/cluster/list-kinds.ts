// The resource lists of the cluster store, one entry per kind. Every list
// loads through the one generic path in lists-slice.ts; a kind that joins
// later is one more entry here.

import type { ReadOutcome } from '@/lib/outcome/told-outcome';
import type { ResultOf } from '@/lib/engine-api';
import { kindedKey, namespacedKey, type KeyedRows, type KeyOf } from './keyed-rows';

// Flavour A keeps the rows it shows when a refresh fails (the lists that are
// kept fresh and shown at once); flavour B empties them.
export type Flavour = 'A' | 'B';

interface ListKindSpec {
  method: `${string}.list`;
  stem: string;
  loader: `load${string}`;
  prefix: string;
  scope: 'namespaced' | 'cluster';
  flavour: Flavour;
  label: string;
  mixesKinds?: true;
  // The engine's watches whose rows make up the list (pods have their own notification).
  watches?: readonly string[];
}

export const listKinds = {
  pods: {
    method: 'pods.list',
    stem: 'Pods',
    loader: 'loadPods',
    prefix: 'pods',
    scope: 'namespaced',
    flavour: 'A',
    label: 'pods',
  },
  deployments: {
    method: 'deployments.list',
    stem: 'Deployments',
    loader: 'loadDeployments',
    prefix: 'deployments',
    scope: 'namespaced',
    flavour: 'A',
    label: 'deployments',
    watches: ['deployments'],
  },
  replicaSets: {
    method: 'replicasets.list',
    stem: 'ReplicaSets',
    loader: 'loadReplicaSets',
    prefix: 'replicasets',
    scope: 'namespaced',
    flavour: 'A',
    label: 'replica sets',
    watches: ['replicasets'],
  },
  statefulSets: {
    method: 'statefulsets.list',
    stem: 'StatefulSets',
    loader: 'loadStatefulSets',
    prefix: 'statefulsets',
    scope: 'namespaced',
    flavour: 'A',
    label: 'stateful sets',
    watches: ['statefulsets'],
  },
  daemonSets: {
    method: 'daemonsets.list',
    stem: 'DaemonSets',
    loader: 'loadDaemonSets',
    prefix: 'daemonsets',
    scope: 'namespaced',
    flavour: 'A',
    label: 'daemonsets',
    watches: ['daemonsets'],
  },
  jobs: {
    method: 'jobs.list',
    stem: 'Jobs',
    loader: 'loadJobs',
    prefix: 'jobs',
    scope: 'namespaced',
    flavour: 'A',
    label: 'jobs',
    watches: ['jobs'],
  },
  cronJobs: {
    method: 'cronjobs.list',
    stem: 'CronJobs',
    loader: 'loadCronJobs',
    prefix: 'cronjobs',
    scope: 'namespaced',
    flavour: 'A',
    label: 'cronjobs',
    watches: ['cronjobs'],
  },
  services: {
    method: 'services.list',
    stem: 'Services',
    loader: 'loadServices',
    prefix: 'services',
    scope: 'namespaced',
    flavour: 'A',
    label: 'services',
    watches: ['services'],
  },
  endpoints: {
    method: 'endpoints.list',
    stem: 'Endpoints',
    loader: 'loadEndpoints',
    prefix: 'endpoints',
    scope: 'namespaced',
    flavour: 'A',
    label: 'endpoints',
    watches: ['endpoints'],
  },
  ingresses: {
    method: 'ingresses.list',
    stem: 'Ingresses',
    loader: 'loadIngresses',
    prefix: 'ingresses',
    scope: 'namespaced',
    flavour: 'A',
    label: 'ingresses',
    watches: ['ingresses'],
  },
  gatewayResources: {
    method: 'gatewayresources.list',
    stem: 'GatewayResources',
    loader: 'loadGatewayResources',
    prefix: 'gatewayresources',
    scope: 'namespaced',
    flavour: 'A',
    label: 'Gateway API resources',
    mixesKinds: true,
    watches: ['gatewayclasses', 'gateways', 'httproutes', 'grpcroutes'],
  },
  networkPolicies: {
    method: 'networkpolicies.list',
    stem: 'NetworkPolicies',
    loader: 'loadNetworkPolicies',
    prefix: 'networkpolicies',
    scope: 'namespaced',
    flavour: 'A',
    label: 'network policies',
    watches: ['networkpolicies'],
  },
  configMaps: {
    method: 'configmaps.list',
    stem: 'ConfigMaps',
    loader: 'loadConfigMaps',
    prefix: 'configmaps',
    scope: 'namespaced',
    flavour: 'B',
    label: 'ConfigMaps',
    watches: ['configmaps'],
  },
  secrets: {
    method: 'secrets.list',
    stem: 'Secrets',
    loader: 'loadSecrets',
    prefix: 'secrets',
    scope: 'namespaced',
    flavour: 'B',
    label: 'Secrets',
    watches: ['secrets'],
  },
  serviceAccounts: {
    method: 'serviceaccounts.list',
    stem: 'ServiceAccounts',
    loader: 'loadServiceAccounts',
    prefix: 'serviceaccounts',
    scope: 'namespaced',
    flavour: 'B',
    label: 'ServiceAccounts',
    watches: ['serviceaccounts'],
  },
  rbacResources: {
    method: 'rbac.list',
    stem: 'RBACResources',
    loader: 'loadRBACResources',
    prefix: 'rbac',
    scope: 'namespaced',
    flavour: 'B',
    label: 'RBAC resources',
    mixesKinds: true,
    watches: ['roles', 'rolebindings', 'clusterroles', 'clusterrolebindings'],
  },
  persistentVolumes: {
    method: 'persistentvolumes.list',
    stem: 'PersistentVolumes',
    loader: 'loadPersistentVolumes',
    prefix: 'persistentvolumes',
    scope: 'cluster',
    flavour: 'B',
    label: 'PersistentVolumes',
    watches: ['persistentvolumes'],
  },
  storageClasses: {
    method: 'storageclasses.list',
    stem: 'StorageClasses',
    loader: 'loadStorageClasses',
    prefix: 'storageclasses',
    scope: 'cluster',
    flavour: 'B',
    label: 'StorageClasses',
    watches: ['storageclasses'],
  },
  crds: {
    method: 'crds.list',
    stem: 'CRDs',
    loader: 'loadCRDs',
    prefix: 'crds',
    scope: 'cluster',
    flavour: 'B',
    label: 'CRDs',
    watches: ['customresourcedefinitions'],
  },
} as const satisfies Record<string, ListKindSpec>;

export type ListKinds = typeof listKinds;
export type ListKind = keyof ListKinds;
export const listKindNames = Object.keys(listKinds) as ListKind[];

type Spec<K extends ListKind> = ListKinds[K];
type Items<R> = R extends { items: infer I } ? NonNullable<I> : never;
export type RowOf<K extends ListKind> =
  Items<ResultOf<Spec<K>['method']>> extends ReadonlyArray<infer Row> ? Row : never;

export type TotalField<K extends ListKind> = `total${Spec<K>['stem']}Count`;
export type LoadingField<K extends ListKind> = `is${Spec<K>['stem']}Loading`;
export type LoadedOnceField<K extends ListKind> = `hasLoaded${Spec<K>['stem']}Once`;

type UnionToIntersection<U> = (U extends unknown ? (u: U) => void : never) extends (i: infer I) => void ? I : never;

type FieldsOf<K extends ListKind> = { [F in K]: KeyedRows<RowOf<K>> } & {
  [F in TotalField<K>]: number;
} & { [F in LoadingField<K>]: boolean } & { [F in LoadedOnceField<K>]: boolean };

export type ListFields = UnionToIntersection<{ [K in ListKind]: FieldsOf<K> }[ListKind]>;

// What a list read came to, in the words a toast takes.
export type LoadOutcome = ReadOutcome;
type LoaderOf<K extends ListKind> = Spec<K>['scope'] extends 'namespaced'
  ? (namespace?: string, contextName?: string) => Promise<LoadOutcome>
  : (contextName?: string) => Promise<LoadOutcome>;

export type ListLoaders = { [K in ListKind as Spec<K>['loader']]: LoaderOf<K> };

export const keyOfKind = <K extends ListKind>(kind: K): KeyOf<RowOf<K>> =>
  ('mixesKinds' in listKinds[kind] ? kindedKey : namespacedKey) as KeyOf<RowOf<K>>;

export const totalField = <K extends ListKind>(kind: K) => `total${listKinds[kind].stem}Count` as TotalField<K>;
export const loadingField = <K extends ListKind>(kind: K) => `is${listKinds[kind].stem}Loading` as LoadingField<K>;
export const loadedOnceField = <K extends ListKind>(kind: K) =>
  `hasLoaded${listKinds[kind].stem}Once` as LoadedOnceField<K>;
