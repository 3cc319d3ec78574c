// Engine notifications into the store, through the subscription hub: pod
// changes in batches of 100 ms applied by key, overview reloads debounced by
// 350 ms, warning events onto the shown overview, and the context list as
// the engine's kubeconfig watcher reports it; the changes and states of the
// lists' watches, and the engine's evidence of each context's reach. After
// an engine restart or an event-stream reconnect the watches are asked for
// again and everything the notifications keep fresh is fetched again; while
// the event stream is down the store says so.

import { onStreamReconnect, onStreamState, resetStreamCredentials, subscribe } from '@/lib/ipc';
import { createBatch, createDebounce } from '@/lib/live/coalesce';
import { openSubscriptionHub } from '@/lib/live/subscription-hub';
import { isRecord } from '@/lib/engine-api/reply-checks';
import type { ListContextsResult, PodChangeEvent, PodEventItem, PodSummary } from '@/lib/engine-api';
import type { ResourcesChangedEvent, WatchStateEvent } from '@/lib/engine-api/wire-types';
import { announceContextGone, contextEntries } from './contexts-slice';
import { resetToContext } from './context-reset';
import { namespacedKey, type RowChange } from './keyed-rows';
import { listKindNames, listKinds, loadedOnceField } from './list-kinds';
import { applyResourcesChanged, applyWatchState, resubscribeWatches } from './list-watches';
import { applyConnectionChanged, isConnectionChange } from './reach';
import type { ClusterState, GetState, SetState } from './state';

export const POD_BATCH_MS = 100;
export const OVERVIEW_DEBOUNCE_MS = 350;
export const WARNING_EVENTS_SHOWN = 15;

// In namespace-scoped mode with one namespace selected, other namespaces' news is not ours.
function outsideScope(state: ClusterState, namespace: string | undefined): boolean {
  return (
    state.rbacMode === 'namespace-scoped' && state.currentNamespace !== 'all' && namespace !== state.currentNamespace
  );
}

const isPodChange = (value: unknown): value is PodChangeEvent =>
  isRecord(value) && isRecord(value.pod) && typeof value.pod.name === 'string';

function onContextsChanged(set: SetState, get: GetState, payload: unknown) {
  if (!isRecord(payload)) return;
  const answer = payload as unknown as ListContextsResult;
  const previous = get().currentContext;
  const contexts = Array.isArray(answer.contexts) ? answer.contexts : [];
  if (contexts.length === 0) {
    resetToContext(set, get, '', { availableContexts: [], currentNamespace: 'all' });
    return;
  }
  const status = get().connectionStatus;
  const entries = contextEntries(contexts, (name) => (name === previous ? status : 'offline'));
  const has = (name: string) => entries.some((e) => e.name === name);
  const next = has(previous) ? previous : has(answer.currentContext) ? answer.currentContext : entries[0]!.name;
  set({ availableContexts: entries, configPath: typeof answer.configPath === 'string' ? answer.configPath : '' });
  if (next === previous) return;
  if (previous) announceContextGone(previous, next);
  void get().switchContext(next);
}

function flushPods(set: SetState, get: GetState, events: PodChangeEvent[]) {
  const state = get();
  const changes: Array<RowChange<PodSummary>> = [];
  for (const event of events) {
    if (event.context !== state.currentContext || outsideScope(state, event.pod.namespace)) continue;
    changes.push({ key: namespacedKey(event.pod), row: event.type === 'DELETED' ? undefined : event.pod });
  }
  if (changes.length === 0) return;
  const { rows, delta } = state.pods.apply(changes);
  if (rows === state.pods) return;
  set({ pods: rows, totalPodsCount: Math.max(0, state.totalPodsCount + delta) });
}

function onWarning(set: SetState, get: GetState, payload: unknown) {
  if (!isRecord(payload)) return;
  const item = payload as PodEventItem;
  const state = get();
  if (item.context !== state.currentContext) return;
  if (item.involvedObjectNamespace && outsideScope(state, item.involvedObjectNamespace)) return;
  const overview = state.clusterOverview;
  if (!overview) return;
  const earlier = (overview.warningEvents ?? []).filter(
    (e) => !(e.message === item.message && e.involvedObjectNamespace === item.involvedObjectNamespace),
  );
  set({ clusterOverview: { ...overview, warningEvents: [item, ...earlier].slice(0, WARNING_EVENTS_SHOWN) } });
}

// Everything the notifications would have kept fresh: the contexts (and with
// them the diagnosis, namespaces, overview, pods and counts) and every other
// list that has been shown.
function refetch(set: SetState, get: GetState) {
  resubscribeWatches(set, get);
  const state = get();
  void state.loadContexts();
  for (const kind of listKindNames) {
    if (kind === 'pods' || !state[loadedOnceField(kind)]) continue;
    void (state[listKinds[kind].loader] as () => Promise<unknown>)();
  }
}

export const liveSlice = (set: SetState, get: GetState) => ({
  initEventListener: async () => {
    const pods = createBatch<PodChangeEvent>(POD_BATCH_MS, (events) => flushPods(set, get, events));
    const overview = createDebounce(OVERVIEW_DEBOUNCE_MS, () => {
      void get().loadClusterOverview(get().currentContext, get().currentNamespace);
    });
    const close = await openSubscriptionHub(
      { subscribe, onStreamReconnect },
      {
        handlers: [
          ['clusters:contextsChanged', (payload) => onContextsChanged(set, get, payload)],
          [
            'pods:changed',
            (payload) => {
              if (!isPodChange(payload)) return;
              const state = get();
              if (payload.context !== state.currentContext || outsideScope(state, payload.pod.namespace)) return;
              pods.push(payload);
            },
          ],
          [
            'clusters:overviewChanged',
            (payload) => {
              if (isRecord(payload) && payload.context === get().currentContext) overview.trigger();
            },
          ],
          ['events:warning', (payload) => onWarning(set, get, payload)],
          [
            'resources:changed',
            (payload) => {
              if (isRecord(payload) && typeof payload.kind === 'string')
                applyResourcesChanged(set, get, payload as unknown as ResourcesChangedEvent);
            },
          ],
          [
            'watch:state',
            (payload) => {
              if (isRecord(payload) && typeof payload.kind === 'string')
                applyWatchState(set, get, payload as unknown as WatchStateEvent);
            },
          ],
          [
            'clusters:connectionChanged',
            (payload) => {
              if (isConnectionChange(payload)) applyConnectionChanged(set, get, payload);
            },
          ],
        ],
        onEngineRestarted: resetStreamCredentials,
        onResync: () => refetch(set, get),
      },
    );
    // Every screen says it is not current while no change can reach the page.
    const stopStreamState = onStreamState((loss) => set({ streamLoss: loss }));
    return () => {
      stopStreamState();
      overview.cancel();
      pods.cancel();
      close();
    };
  },
});
