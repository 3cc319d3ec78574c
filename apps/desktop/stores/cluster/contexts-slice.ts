// The context and connection life cycle: loading the contexts, diagnosing
// the current one, switching, namespaces and the cluster overview.

import { toast } from 'sonner';
import { rpc, type ContextSummary, type DiagnosticResult, type DiagnosticStage } from '@/lib/engine-api';
import type { CallError } from '@/lib/ipc';
import { accessLevelOf } from './access-level';
import { resetToContext } from './context-reset';
import { diagnosisInFlight, trackDiagnosis } from './diagnoses';
import { reachOfDiagnosis } from './reach';
import { currentSwitchGeneration, nextSwitchGeneration, sharedLoad } from './shared-loads';
import { emptyResourceState } from './reset-states';
import { messageOf, selectionParam } from './scope';
import type { ClusterState, ConnectionActions, ConnectionStatus, ContextEntry, GetState, SetState } from './state';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function contextEntries(
  contexts: ContextSummary[],
  statusOf: (name: string) => ConnectionStatus,
): ContextEntry[] {
  return contexts.map((c) => ({
    name: text(c.name),
    cluster: text(c.cluster),
    server: text(c.server),
    provider: text(c.provider),
    authType: text(c.authType),
    namespace: text(c.namespace),
    configPath: text(c.configPath),
    status: statusOf(text(c.name)),
    latencyMs: 0,
  }));
}

// Said whenever the context the user chose disappears from under them and
// another one becomes current without a switch of theirs.
export function announceContextGone(gone: string, shown: string) {
  toast.info(`Context '${gone}' is no longer configured; showing '${shown}'`);
}

// The engine keeps a switch in memory only: after its restart (or whenever
// the contexts are read again) the context the user chose stays current while
// it is configured, and the engine is asked back to it before anything loads.
async function chosenContext(chosen: string, engineCurrent: string, names: string[]): Promise<string> {
  if (!chosen || chosen === engineCurrent) return engineCurrent;
  if (!names.includes(chosen)) {
    announceContextGone(chosen, engineCurrent);
    return engineCurrent;
  }
  try {
    await rpc('clusters.switchContext', { contextName: chosen });
  } catch (error) {
    // Every request names its context, so the chosen one still holds.
    console.warn(`[ClusterStore] The engine did not switch back to '${chosen}':`, error);
  }
  return chosen;
}

const passedLatency = (stage: DiagnosticStage | undefined): number | undefined =>
  stage?.passed && typeof stage.latencyMs === 'number' && stage.latencyMs > 0 ? stage.latencyMs : undefined;

export function diagnosisFacts(answer: DiagnosticResult) {
  const status: ConnectionStatus =
    answer.status === 'connected' || answer.status === 'degraded' ? answer.status : 'offline';
  // Lists are read across every namespace unless the identity is known not
  // to list them there (or its review failed); an admin need not be it.
  const level = accessLevelOf(answer.stages.rbac);
  const listsEverywhere =
    level === 'cluster-admin' ||
    level === 'cluster-wide' ||
    (level === 'unverified' && answer.stages.rbac?.details?.clusterAdmin !== false);
  const latency =
    passedLatency(answer.stages.tls) ??
    passedLatency(answer.stages.network) ??
    (typeof answer.latencyMs === 'number' ? answer.latencyMs : 0);
  return { status, listsEverywhere, latency };
}

// On a switch to another context its kubeconfig namespace is the first
// choice, and a choice among the namespaces until they are read; a context
// that names none, and a switch to the context shown, keep the choice made.
export function switchNamespace(
  state: Pick<ClusterState, 'currentContext' | 'availableContexts'>,
  name: string,
): Partial<ClusterState> {
  if (name === state.currentContext) return {};
  const own = state.availableContexts.find((c) => c.name === name)?.namespace ?? '';
  if (!own) return {};
  return { currentNamespace: own, availableNamespaces: Array.from(new Set(['all', 'default', own])) };
}

// Asks the engine to diagnose a context; the answer for the current context
// sets its connection state and whether its identity reads every namespace.
async function diagnose(set: SetState, get: GetState, target: string): Promise<DiagnosticResult | null> {
  if (target === get().currentContext) set({ connectionStatus: 'checking' });
  let answer;
  try {
    answer = await rpc('clusters.diagnose', { contextName: target });
  } catch (error) {
    console.error(`[ClusterStore] Diagnostics failed for '${target}':`, error);
    if (target === get().currentContext) set({ connectionStatus: 'offline' });
    return null;
  }
  if (!answer) return null;
  const { status, listsEverywhere, latency } = diagnosisFacts(answer);
  set((state) => {
    const update: Partial<ClusterState> = {
      availableContexts: state.availableContexts.map((c) =>
        c.name === target ? { ...c, status, latencyMs: latency } : c,
      ),
    };
    if (target === state.currentContext) {
      Object.assign(update, {
        diagnosticResult: answer,
        connectionStatus: status,
        serverVersion: answer.serverVersion || 'Unavailable',
        latencyMs: latency,
        rbacMode: listsEverywhere ? 'cluster-admin' : 'namespace-scoped',
        // An outage already seen keeps the time it began.
        reach:
          status === 'offline' && state.reach?.reachable === false ? state.reach : reachOfDiagnosis(answer, Date.now()),
      });
    }
    return update;
  });
  return answer;
}

export const contextsSlice = (set: SetState, get: GetState): Omit<ConnectionActions, 'initEventListener'> => ({
  loadContexts: async () => {
    set({ isLoading: true });
    let answer;
    try {
      answer = await rpc('clusters.listContexts');
    } catch (error) {
      console.error('[ClusterStore] Failed to load contexts:', error);
      set({ isLoading: false, connectionStatus: 'offline', ...emptyResourceState() });
      return { ok: false, message: messageOf(error) };
    }
    const contexts = answer.contexts ?? [];
    if (contexts.length === 0) {
      resetToContext(set, get, '', { availableContexts: [], isLoading: false });
      return { ok: true };
    }
    const named = answer.currentContext !== '' ? answer.currentContext : text(contexts[0]?.name);
    const chosen = get().currentContext;
    const generation = currentSwitchGeneration();
    const current = await chosenContext(
      chosen,
      named,
      contexts.map((c) => text(c.name)),
    );
    // A switch the user made meanwhile stands; its own loads are running.
    if (currentSwitchGeneration() !== generation) {
      const known = (name: string) => get().availableContexts.find((c) => c.name === name)?.status ?? 'offline';
      set({ availableContexts: contextEntries(contexts, known), isLoading: false });
      return { ok: true };
    }
    if (current !== chosen) resetToContext(set, get, current);
    set({
      availableContexts: contextEntries(contexts, (name) => (name === current ? 'checking' : 'offline')),
      configPath: text(answer.configPath),
      isLoading: false,
    });
    const store = get();
    // The pods and counts wait for the diagnosis: it says whether the
    // identity may read all namespaces, or only the one it is scoped to.
    void store.diagnoseContext(current).then(() => {
      const after = get();
      if (after.currentContext !== current) return;
      void after.loadPods(after.currentNamespace, current);
      void after.loadNetworkingCounts(after.currentNamespace, current);
    });
    void store.loadNamespaces(current);
    void store.loadClusterOverview(current);
    return { ok: true };
  },

  diagnoseContext: (name) => {
    const target = name || get().currentContext;
    if (!target) return Promise.resolve(null);
    const running = diagnose(set, get, target);
    return target === get().currentContext ? trackDiagnosis(target, running) : running;
  },

  loadNamespaces: async (name) => {
    const target = name || get().currentContext;
    if (!target) return { ok: false, message: 'no cluster is selected' };
    try {
      const answer = await rpc('clusters.listNamespaces', { contextName: target });
      const names = answer.namespaces ?? [];
      // Answers for a context that is no longer current are dropped.
      if (get().currentContext !== target) return { ok: true };
      const refusal = answer.fallbackReason || null;
      if (names.length > 0)
        set({ availableNamespaces: Array.from(new Set(['all', ...names])), namespacesRefusal: refusal });
      else set({ namespacesRefusal: refusal });
      return { ok: true };
    } catch (error) {
      console.error('[ClusterStore] Namespace listing skipped/failed:', error);
      return { ok: false, message: messageOf(error) };
    }
  },

  switchContext: async (name) => {
    const generation = nextSwitchGeneration();
    // From the switch on, a namespaced read waits for the new context's
    // diagnosis, which only starts once the engine has switched.
    let diagnosed!: () => void;
    void trackDiagnosis(name, new Promise<void>((resolve) => (diagnosed = resolve)));
    resetToContext(set, get, name, switchNamespace(get(), name));
    const superseded = () => currentSwitchGeneration() !== generation || get().currentContext !== name;
    const supersededOutcome = { ok: false, superseded: true, message: 'A later context switch took over' } as const;
    try {
      const answer = await rpc('clusters.switchContext', { contextName: name });
      if (superseded()) return supersededOutcome;
      if (answer.status !== 'ready') {
        return { ok: false, message: `The engine did not make '${name}' ready (status "${answer.status}")` };
      }
      set((state) => ({
        availableContexts: state.availableContexts.map((c) => (c.name === name ? { ...c, status: 'checking' } : c)),
      }));
      await get().diagnoseContext(name);
      diagnosed();
      if (superseded()) return supersededOutcome;
      const store = get();
      await Promise.all([
        store.loadNamespaces(name),
        store.loadClusterOverview(name),
        store.loadPods(store.currentNamespace, name),
        store.loadNetworkingCounts(store.currentNamespace, name),
      ]);
      return { ok: true };
    } catch (error) {
      if (currentSwitchGeneration() !== generation) return supersededOutcome;
      console.error(`[ClusterStore] Failed to switch to context '${name}':`, error);
      set({ connectionStatus: 'offline' });
      return { ok: false, message: messageOf(error) };
    } finally {
      diagnosed();
    }
  },

  setCurrentNamespace: (namespace) => {
    set({ currentNamespace: namespace, overviewError: null });
    const store = get();
    if (store.rbacMode === 'namespace-scoped' || store.pods.size === 0) void store.loadPods(namespace);
    void store.loadClusterOverview(store.currentContext, namespace);
    void store.loadNetworkingCounts(namespace, store.currentContext);
  },

  loadClusterOverview: (contextName, namespace) => {
    const target = contextName || get().currentContext;
    if (!target) {
      set({ clusterOverview: null, overviewError: null, isOverviewLoading: false });
      return Promise.resolve(null);
    }
    // As a namespaced list, it waits for the diagnosis to know which
    // namespaces the identity may read; the screen shows it loading
    // meanwhile, not a first overview of nothing.
    const diagnosing = diagnosisInFlight(target);
    if (diagnosing) {
      if (get().clusterOverview === null && get().currentContext === target) set({ isOverviewLoading: true });
      return diagnosing.then(() => get().loadClusterOverview(target, namespace));
    }
    const selected = namespace ?? get().currentNamespace;
    const param = selectionParam(get(), target, selected);
    const isCurrent = () => get().currentContext === target;
    // The answer is of `param`: shown while the selection reads it, which
    // selection started it or not (all, narrowed to a namespace, is that one).
    const isShown = () => isCurrent() && selectionParam(get(), target, get().currentNamespace) === param;
    const clearLoading = () => {
      if (isCurrent() && get().isOverviewLoading) set({ isOverviewLoading: false });
    };
    return sharedLoad(`overview::${target}::${param}`, async () => {
      if (get().clusterOverview === null && isCurrent()) set({ isOverviewLoading: true });
      try {
        const answer = await rpc('clusters.overview', { contextName: target, namespace: param });
        if (!answer) {
          clearLoading();
          return null;
        }
        // An answer for a namespace the user has left is never shown.
        if (isShown()) set({ clusterOverview: answer, overviewError: null, isOverviewLoading: false });
        return answer;
      } catch (error) {
        console.error('[ClusterStore] Failed to load cluster overview (preserving existing telemetry):', error);
        if (isShown()) {
          const code = (error as Partial<CallError> | null)?.code;
          set({ overviewError: { message: messageOf(error), ...(code !== undefined ? { code: String(code) } : {}) } });
        }
        clearLoading();
        return null;
      }
    });
  },
});
