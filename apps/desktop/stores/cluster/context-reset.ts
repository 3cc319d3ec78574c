// The one path every change of the current context takes (a switch, an
// engine restart that lands elsewhere, the current context removed, the
// watcher's new list, an import, every context cleared): whatever belongs to
// the old context goes, so nothing on screen can act on the new one by the
// old one's names.

import { clearedNetworkState, switchNetworkState } from './network-reset';
import { clearedFilters, isShownAtOnce, listReset } from './reset-states';
import { resourceEditorFields } from './resource-editor-state';
import type { ClusterState, GetState, SetState } from './state';

// The dialogs and panels that show one context's objects, closed.
export const closedDialogs = () => ({
  selectedResource: null,
  isInspectorOpen: false,
  isInspectorEditDirty: false,
  inspectorLeave: null,
  logsModalPod: null,
  execModalPod: null,
  deleteConfirmPod: null,
  restartConfirmPod: null,
  bulkDeleteConfirmPods: null,
  bulkRestartConfirmPods: null,
  workloadAction: null,
  bulkWorkloadAction: null,
});

// What the store becomes when `next` is current after `state`. The last
// overview stays only when the context does not change (a reload of the same
// one), so a skeleton or failure card, never another cluster's figures, shows.
export function contextResetState(
  state: Pick<ClusterState, 'currentContext' | 'clusterOverview' | 'reach'>,
  next: string,
) {
  const same = next !== '' && next === state.currentContext;
  const update: Partial<ClusterState> = {
    currentContext: next,
    connectionStatus: next ? 'checking' : 'offline',
    diagnosticResult: null,
    reach: same ? state.reach : null,
    clusterOverview: same ? state.clusterOverview : null,
    overviewError: null,
    isOverviewLoading: false,
    // Without a context the lists shown at once show their empty state, not a skeleton.
    ...listReset({
      loading: (kind) => !!next && isShownAtOnce(kind),
      loadedOnce: (kind) => !next && isShownAtOnce(kind),
    }),
    ...clearedFilters(),
    podNodeFilter: null,
    networkingCounts: null,
    isNetworkingCountsLoading: false,
    hasLoadedNetworkingCountsOnce: false,
    ...(next ? switchNetworkState() : clearedNetworkState()),
    ...closedDialogs(),
    ...resourceEditorFields(),
  };
  if (!same) {
    update.availableNamespaces = ['all', 'default'];
    update.rbacMode = 'cluster-admin';
    update.namespacesRefusal = null;
  }
  if (!next) {
    update.serverVersion = 'No cluster connected';
    update.latencyMs = 0;
  }
  return update;
}

// Views that keep a context's state outside the store (a scan report, chart
// samples) drop it here.
type Listener = (next: string, previous: string) => void;
const listeners = new Set<Listener>();
export function onContextReset(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

let epoch = 0;
// Raised by every reset; a step begun before the latest one stops.
export const contextEpoch = (): number => epoch;

export function resetToContext(set: SetState, get: GetState, next: string, extra: Partial<ClusterState> = {}) {
  const previous = get().currentContext;
  epoch += 1;
  set({ ...contextResetState(get(), next), ...extra });
  for (const listener of listeners) listener(next, previous);
}
