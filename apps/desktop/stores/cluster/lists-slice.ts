// Resource lists, networking counts, filters and YAML views. Every list kind
// of list-kinds.ts loads through `loadList`.

import { rpc, type MethodName, type ParamsOf } from '@/lib/engine-api';
import { diagnosisInFlight } from './diagnoses';
import { KeyedRows } from './keyed-rows';
import {
  keyOfKind,
  listKindNames,
  listKinds,
  loadedOnceField,
  loadingField,
  totalField,
  type ListKind,
  type ListLoaders,
  type LoadOutcome,
} from './list-kinds';
import { sharedLoad } from './shared-loads';
import { messageOf, scopedNamespace, selectionParam } from './scope';
import type { ClusterState, GetState, ListActions, SetState } from './state';

type Fields = Record<string, unknown>;

// `quiet`: a read of a list on screen, which shows no spinner and keeps the
// rows when it fails.
function loadList(
  set: SetState,
  get: GetState,
  kind: ListKind,
  namespace?: string,
  contextName?: string,
  quiet = false,
): Promise<LoadOutcome> {
  const spec = listKinds[kind];
  const total = totalField(kind);
  const loading = loadingField(kind);
  const loadedOnce = loadedOnceField(kind);
  const mixesGateway = kind === 'gatewayResources';
  const apply = (fields: Fields) => set(fields as Partial<ClusterState>);

  const context = contextName || get().currentContext;
  if (!context) {
    apply({
      [kind]: KeyedRows.empty(),
      [total]: 0,
      [loading]: false,
      ...(mixesGateway && { gatewayApiAvailable: false }),
    });
    return Promise.resolve<LoadOutcome>({ ok: true });
  }
  const namespaced = spec.scope === 'namespaced';
  const diagnosing = namespaced ? diagnosisInFlight(context) : undefined;
  if (diagnosing) return diagnosing.then(() => loadList(set, get, kind, namespace, context, quiet));
  const selected = namespace ?? get().currentNamespace;
  const param = namespaced ? scopedNamespace(get(), context, selected) : '';
  const key = namespaced ? `${spec.prefix}::${context}::${param}` : `${spec.prefix}::${context}`;

  // An answer is applied while its context is current and, for a user who
  // fetches one namespace at a time, while it is still the namespace asked for.
  const stillWanted = () => {
    const state = get();
    if (state.currentContext !== context) return false;
    if (!namespaced || state.rbacMode !== 'namespace-scoped') return true;
    return scopedNamespace(state, context, state.currentNamespace) === param;
  };

  // A failure keeps the time of the last read of the same scope only.
  const read = (error: string | null) => {
    const last = get().listReads[kind];
    const lastAt = last && (last.scope ?? '') === param ? last.at : null;
    return { listReads: { ...get().listReads, [kind]: { at: error ? lastAt : Date.now(), error, scope: param } } };
  };

  return sharedLoad(key, async (): Promise<LoadOutcome> => {
    const state = get() as unknown as Fields;
    const rowsShown = (state[kind] as KeyedRows<unknown>).size > 0;
    const spinner = spec.flavour === 'B' || (!rowsShown && context === get().currentContext);
    if (spinner && !quiet) apply({ [loading]: true });
    const params = (namespaced ? { contextName: context, namespace: param } : { contextName: context }) as ParamsOf<
      typeof spec.method
    >;
    try {
      const answer = await (rpc as (m: MethodName, p: unknown) => Promise<unknown>)(spec.method, params);
      if (!stillWanted()) return { ok: true };
      const result = answer as { items?: unknown[] | null; totalCount?: number; available?: unknown };
      const items = Array.isArray(result.items) ? result.items : undefined;
      const keyOf = keyOfKind(kind) as (row: unknown) => string;
      const fields: Fields = {
        [kind]: items ? sameRowsKept(get()[kind] as KeyedRows<unknown>, items, keyOf) : KeyedRows.empty(),
        [total]: items ? (result.totalCount ?? items.length) : spec.flavour === 'B' ? (result.totalCount ?? 0) : 0,
        [loading]: false,
        [loadedOnce]: true,
        ...read(null),
      };
      if (mixesGateway) fields.gatewayApiAvailable = items ? result.available === true : false;
      apply(fields);
      return { ok: true };
    } catch (error) {
      console.warn(`[ClusterStore] Failed to load ${spec.label}:`, error);
      if (get().currentContext === context) {
        apply({
          ...(spec.flavour === 'A' || quiet
            ? { [loading]: false, [loadedOnce]: true }
            : { [kind]: KeyedRows.empty(), [total]: 0, [loading]: false, [loadedOnce]: true }),
          ...read(messageOf(error)),
        });
      }
      return { ok: false, message: messageOf(error) };
    }
  });
}

// The answer's rows, each kept as the object already shown when nothing in
// it changed, so a read that changed nothing redraws nothing; the shown
// value itself when no row changed and the order is the same.
function sameRowsKept(shown: KeyedRows<unknown>, items: unknown[], keyOf: (row: unknown) => string) {
  if (shown.size === 0) return KeyedRows.of(items, keyOf);
  let same = shown.size === items.length;
  const keys = same ? shown.keys() : undefined;
  const rows = items.map((item) => {
    const key = keyOf(item);
    const before = shown.get(key);
    if (same && keys!.next().value !== key) same = false;
    if (before !== undefined && JSON.stringify(before) === JSON.stringify(item)) return before;
    same = false;
    return item;
  });
  return same ? shown : KeyedRows.of(rows, keyOf);
}

function listLoaders(set: SetState, get: GetState): ListLoaders {
  const loaders: Record<string, unknown> = {};
  for (const kind of listKindNames) {
    const spec = listKinds[kind];
    loaders[spec.loader] =
      spec.scope === 'namespaced'
        ? (namespace?: string, contextName?: string) => loadList(set, get, kind, namespace, contextName)
        : (contextName?: string) => loadList(set, get, kind, undefined, contextName);
  }
  return loaders as ListLoaders;
}

// The YAML text of one object; the context defaults to the current one.
async function yamlOf<M extends MethodName>(
  get: GetState,
  method: M,
  params: Omit<ParamsOf<M>, 'contextName'>,
  contextName?: string,
) {
  const call = rpc as (m: MethodName, p: unknown) => Promise<{ yaml?: string } | null>;
  const answer = await call(method, { contextName: contextName || get().currentContext, ...params });
  return answer?.yaml ?? '';
}

export const listsSlice = (set: SetState, get: GetState): ListLoaders & ListActions => ({
  ...listLoaders(set, get),

  refreshList: (kind) => {
    const namespaced = listKinds[kind].scope === 'namespaced';
    return loadList(set, get, kind, namespaced ? get().currentNamespace : undefined, undefined, true);
  },

  loadNetworkingCounts: (namespace, contextName) => {
    const context = contextName || get().currentContext;
    if (!context) return Promise.resolve<LoadOutcome>({ ok: true });
    const selected = namespace ?? get().currentNamespace;
    // The counts are of the namespace selected (the sidebar's numbers follow
    // it), of the context's own for a namespace-scoped identity in "all".
    const countsOf = (state: ClusterState, ns: string) => selectionParam(state, context, ns);
    const param = countsOf(get(), selected);
    // The answer covers `param`; it is applied when that is what the current
    // selection asks for, whichever selection started the request.
    const same = () => {
      const state = get();
      return state.currentContext === context && countsOf(state, state.currentNamespace) === param;
    };
    return sharedLoad(`networking-counts::${context}::${param}`, async (): Promise<LoadOutcome> => {
      set({ isNetworkingCountsLoading: true });
      try {
        const answer = await rpc('networking.counts', { contextName: context, namespace: param });
        if (same())
          set({
            networkingCounts: answer ?? null,
            isNetworkingCountsLoading: false,
            hasLoadedNetworkingCountsOnce: true,
          });
        return { ok: true };
      } catch (error) {
        console.warn('[ClusterStore] Failed to load networking counts:', error);
        if (same()) set({ isNetworkingCountsLoading: false, hasLoadedNetworkingCountsOnce: true });
        return { ok: false, message: messageOf(error) };
      }
    });
  },

  setPodNodeFilter: (node) => {
    set({ podNodeFilter: node });
    if (get().pods.size === 0 && get().currentContext) void get().loadPods();
  },
  setPodLabelFilter: (filter, source = null) => set({ podLabelFilter: filter, podLabelFilterSource: source }),
  setJobOwnerFilter: (owner) => set({ jobOwnerFilter: owner }),
  setJobsViewMode: (mode) => set({ jobsViewMode: mode }),

  getPodYaml: (name, namespace, c) => yamlOf(get, 'pods.yaml', { namespace, podName: name }, c),
  getDeploymentYaml: (name, namespace, c) => yamlOf(get, 'deployments.yaml', { namespace, deploymentName: name }, c),
  getReplicaSetYaml: (name, namespace, c) => yamlOf(get, 'replicasets.yaml', { namespace, replicaSetName: name }, c),
  getStatefulSetYaml: (name, namespace, c) => yamlOf(get, 'statefulsets.yaml', { namespace, statefulSetName: name }, c),
  getDaemonSetYaml: (name, namespace, c) => yamlOf(get, 'daemonsets.yaml', { namespace, daemonSetName: name }, c),
  getJobYaml: (name, namespace, c) => yamlOf(get, 'jobs.yaml', { namespace, jobName: name }, c),
  getCronJobYaml: (name, namespace, c) => yamlOf(get, 'cronjobs.yaml', { namespace, cronJobName: name }, c),
  getServiceYaml: (name, namespace, c) => yamlOf(get, 'services.yaml', { namespace, serviceName: name }, c),
  getEndpointsYaml: (name, namespace, c) => yamlOf(get, 'endpoints.yaml', { namespace, endpointsName: name }, c),
  getIngressYaml: (name, namespace, c) => yamlOf(get, 'ingresses.yaml', { namespace, ingressName: name }, c),
  getGatewayResourceYaml: (kind, name, namespace, c) =>
    yamlOf(get, 'gatewayresources.yaml', { namespace, kind, name }, c),
  getNetworkPolicyYaml: (name, namespace, c) =>
    yamlOf(get, 'networkpolicies.yaml', { namespace, networkPolicyName: name }, c),
  getConfigMapYaml: (name, namespace, c) => yamlOf(get, 'configmaps.yaml', { namespace, name }, c),
  getSecretYaml: (name, namespace, c) => yamlOf(get, 'secrets.yaml', { namespace, name }, c),
  getPersistentVolumeYaml: (name, c) => yamlOf(get, 'persistentvolumes.yaml', { name }, c),
  getStorageClassYaml: (name, c) => yamlOf(get, 'storageclasses.yaml', { name }, c),
  getServiceAccountYaml: (name, namespace, c) => yamlOf(get, 'serviceaccounts.yaml', { namespace, name }, c),
  getRBACResourceYaml: (kind, name, namespace, c) => yamlOf(get, 'rbac.yaml', { namespace, kind, name }, c),
  getCRDYaml: (name, c) => yamlOf(get, 'crds.yaml', { name }, c),

  getPodEvents: async (podName, namespace, contextName) => {
    const answer = await rpc('pods.events', { contextName: contextName || get().currentContext, namespace, podName });
    return answer?.events ?? [];
  },
});
