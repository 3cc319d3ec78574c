// The partial updates that reset the store's lists: the initial values and no
// usable cluster (a change of context is context-reset.ts). Each call builds
// fresh row values (rows are written in place by changes).

import { KeyedRows } from './keyed-rows';
import { listKindNames, listKinds, loadedOnceField, loadingField, totalField, type ListKind } from './list-kinds';
import type { ClusterState, ExtraListFields } from './state';
import { emptyNetworkState } from './network-reset';

export interface ListReset {
  loading: (kind: ListKind) => boolean;
  loadedOnce: (kind: ListKind) => boolean;
  keepTotal?: (kind: ListKind) => boolean;
}

export function listReset({ loading, loadedOnce, keepTotal }: ListReset): Partial<ClusterState> {
  const update: Record<string, unknown> = {};
  for (const kind of listKindNames) {
    update[kind] = KeyedRows.empty();
    if (!keepTotal?.(kind)) update[totalField(kind)] = 0;
    update[loadingField(kind)] = loading(kind);
    update[loadedOnceField(kind)] = loadedOnce(kind);
  }
  update.listReads = {};
  update.watchStates = {};
  return update as Partial<ClusterState>;
}

export const isShownAtOnce = (kind: ListKind) => listKinds[kind].flavour === 'A';

export const clearedFilters = (): Partial<ExtraListFields> => ({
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
