// The partial updates that reset the store's lists: the initial values, no
// usable cluster, the start of a context switch, and a cleared store. Each
// call builds fresh row values (rows are written in place by changes).

import { KeyedRows } from './keyed-rows';
import { listKindNames, listKinds, loadedOnceField, loadingField, totalField, type ListKind } from './list-kinds';
import type { ClusterState, ExtraListFields } from './state';
import { clearedNetworkState, emptyNetworkState, switchNetworkState } from './network-reset';

interface ListReset {
  loading: (kind: ListKind) => boolean;
  loadedOnce: (kind: ListKind) => boolean;
  keepTotal?: (kind: ListKind) => boolean;
}

function listReset({ loading, loadedOnce, keepTotal }: ListReset): Partial<ClusterState> {
  const update: Record<string, unknown> = {};
  for (const kind of listKindNames) {
    update[kind] = KeyedRows.empty();
    if (!keepTotal?.(kind)) update[totalField(kind)] = 0;
    update[loadingField(kind)] = loading(kind);
    update[loadedOnceField(kind)] = loadedOnce(kind);
  }
  return update as Partial<ClusterState>;
}

const isShownAtOnce = (kind: ListKind) => listKinds[kind].flavour === 'A';

const clearedFilters = (): Partial<ExtraListFields> => ({
  podLabelFilter: null,
  podLabelFilterSource: null,
  jobOwnerFilter: null,
  jobsViewMode: 'jobs',
  gatewayApiAvailable: false,
});

// At start the lists shown at once are loading; the others are idle.
export const initialListState = (): Partial<ClusterState> => ({
  ...listReset({ loading: isShownAtOnce, loadedOnce: () => false }),
  ...clearedFilters(),
  podNodeFilter: null,
  networkingCounts: null,
  isNetworkingCountsLoading: false,
  hasLoadedNetworkingCountsOnce: false,
});

// No cluster is usable: the lists shown at once show an empty state.
export const emptyResourceState = (): Partial<ClusterState> => ({
  clusterOverview: null,
  overviewError: null,
  ...listReset({ loading: () => false, loadedOnce: isShownAtOnce }),
  ...clearedFilters(),
  networkingCounts: null,
  isNetworkingCountsLoading: false,
  hasLoadedNetworkingCountsOnce: false,
  ...emptyNetworkState(),
});

// A switch starts: the pod total, overview, version and namespaces stay
// until the new context's answers arrive.
export const switchResetState = (): Partial<ClusterState> => ({
  connectionStatus: 'checking',
  diagnosticResult: null,
  overviewError: null,
  ...listReset({ loading: isShownAtOnce, loadedOnce: () => false, keepTotal: (kind) => kind === 'pods' }),
  ...clearedFilters(),
  podNodeFilter: null,
  workloadAction: null,
  bulkWorkloadAction: null,
  networkingCounts: null,
  isNetworkingCountsLoading: false,
  hasLoadedNetworkingCountsOnce: false,
  ...switchNetworkState(),
});

// Every context removed; the selected namespace stays.
export const clearedState = (): Partial<ClusterState> => ({
  availableContexts: [],
  currentContext: '',
  connectionStatus: 'offline',
  serverVersion: 'No cluster connected',
  latencyMs: 0,
  availableNamespaces: ['all', 'default'],
  clusterOverview: null,
  overviewError: null,
  diagnosticResult: null,
  ...listReset({ loading: () => false, loadedOnce: () => false }),
  ...clearedFilters(),
  networkingCounts: null,
  isNetworkingCountsLoading: false,
  hasLoadedNetworkingCountsOnce: false,
  ...clearedNetworkState(),
});
