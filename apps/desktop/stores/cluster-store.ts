// The interface's one model of the cluster it works on: contexts and
// connection, resource lists, changes to workloads, kubeconfig management,
// live updates and the dialogs that act on them. Each slice lives in
// stores/cluster/.

import { create } from 'zustand';
import { closedDialogs } from './cluster/context-reset';
import { contextsSlice } from './cluster/contexts-slice';
import { dialogsSlice } from './cluster/dialogs-slice';
import { kubeconfigSlice } from './cluster/kubeconfig-slice';
import { listsSlice } from './cluster/lists-slice';
import { liveSlice } from './cluster/live-slice';
import { initialListState } from './cluster/reset-states';
import type { ClusterState, ConnectionFields, DialogFields } from './cluster/state';
import { workloadActionsSlice } from './cluster/workload-actions-slice';
import { initialNetworkState } from './cluster/network-reset';
import { networkSlice } from './cluster/network-slice';
import { portForwardsSlice } from './cluster/port-forwards-slice';
import { serviceDiagnosticsSlice } from './cluster/service-diagnostics-slice';
import { resourceEditorFields } from './cluster/resource-editor-state';
import { resourceEditorSlice } from './cluster/resource-editor-slice';

export type * from './cluster/state';
export { KeyedRows } from './cluster/keyed-rows';

const connectionFields = (): ConnectionFields => ({
  currentContext: '',
  currentNamespace: 'all',
  availableContexts: [],
  configPath: '',
  availableNamespaces: ['all', 'default'],
  connectionStatus: 'checking',
  serverVersion: 'Detecting...',
  latencyMs: 0,
  diagnosticResult: null,
  rbacMode: 'cluster-admin',
  namespacesRefusal: null,
  clusterOverview: null,
  overviewError: null,
  isOverviewLoading: false,
  isLoading: false,
  reach: null,
  streamLoss: null,
});

const dialogFields = (): DialogFields => ({
  ...closedDialogs(),
  isKubeconfigModalOpen: false,
  kubeconfigModalTab: 'browse',
  isEndpointModalOpen: false,
  endpointModalContextName: '',
  endpointModalCurrentServer: '',
  splashDismissed: false,
  autoRefreshInterval: 0,
  detectedSystemConfigs: [],
  isDetectingConfigs: false,
});

// Every field at its initial value, with fresh rows; tests start from it.
export const initialClusterFields = (): Partial<ClusterState> => ({
  ...connectionFields(),
  ...initialListState(),
  ...dialogFields(),
  ...initialNetworkState(),
  ...resourceEditorFields(),
});

export const useClusterStore = create<ClusterState>()(
  (set, get) =>
    ({
      ...initialClusterFields(),
      ...contextsSlice(set, get),
      ...listsSlice(set, get),
      ...workloadActionsSlice(get),
      ...kubeconfigSlice(set, get),
      ...dialogsSlice(set, get),
      ...liveSlice(set, get),
      ...networkSlice(set, get),
      ...portForwardsSlice(set, get),
      ...serviceDiagnosticsSlice(set, get),
      ...resourceEditorSlice(set, get),
    }) as ClusterState,
);
