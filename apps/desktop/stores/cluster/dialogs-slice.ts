// Open and closed states of the dialogs and panels that act on the store,
// and the plain setters.

import type { DialogActions, GetState, SetState } from './state';

export const dialogsSlice = (set: SetState, get: GetState): DialogActions => {
  // A dialog acts on the context shown when it opened, never on the one current at its click.
  const bound = <T extends { context?: string }>(request: T): T => ({
    ...request,
    context: request.context || get().currentContext,
  });
  return {
    openInspector: (resource) =>
      set({ selectedResource: resource, isInspectorOpen: true, isInspectorEditDirty: false }),
    closeInspector: () => {
      // A way out still asked about is given up with the drawer.
      const asked = get().inspectorLeave;
      set({ selectedResource: null, isInspectorOpen: false, isInspectorEditDirty: false, inspectorLeave: null });
      asked?.kept?.();
    },
    setInspectorEditDirty: (dirty) => set({ isInspectorEditDirty: dirty }),
    leaveInspector: (then = () => {}, kept) => {
      const state = get();
      if (state.isInspectorOpen && state.isInspectorEditDirty) {
        // One question at a time: another way out while it is asked is refused.
        if (state.inspectorLeave === null) set({ inspectorLeave: { then, kept } });
        else kept?.();
        return;
      }
      if (state.isInspectorOpen) state.closeInspector();
      then();
    },
    answerInspectorLeave: (discard) => {
      const asked = get().inspectorLeave;
      set({ inspectorLeave: null });
      if (!asked) return;
      if (!discard) {
        asked.kept?.();
        return;
      }
      get().closeInspector();
      asked.then();
    },
    openKubeconfigModal: (tab = 'browse') => set({ isKubeconfigModalOpen: true, kubeconfigModalTab: tab }),
    closeKubeconfigModal: () => set({ isKubeconfigModalOpen: false }),
    openEndpointModal: (contextName, server) =>
      set({ isEndpointModalOpen: true, endpointModalContextName: contextName, endpointModalCurrentServer: server }),
    closeEndpointModal: () =>
      set({ isEndpointModalOpen: false, endpointModalContextName: '', endpointModalCurrentServer: '' }),
    setSplashDismissed: (splashDismissed) => set({ splashDismissed }),
    setAutoRefreshInterval: (autoRefreshInterval) => set({ autoRefreshInterval }),
    setConnectionStatus: (connectionStatus) => set({ connectionStatus }),
    setServerInfo: (serverVersion, latencyMs) => set({ serverVersion, latencyMs }),
    openLogsModal: (pod) => set({ logsModalPod: bound(pod) }),
    closeLogsModal: () => set({ logsModalPod: null }),
    openExecModal: (pod) => set({ execModalPod: bound(pod) }),
    closeExecModal: () => set({ execModalPod: null }),
    openDeleteConfirm: (pod) => set({ deleteConfirmPod: bound(pod) }),
    closeDeleteConfirm: () => set({ deleteConfirmPod: null }),
    openRestartConfirm: (pod) => set({ restartConfirmPod: bound(pod) }),
    closeRestartConfirm: () => set({ restartConfirmPod: null }),
    openBulkDeleteConfirm: (pods) => set({ bulkDeleteConfirmPods: pods.map(bound) }),
    closeBulkDeleteConfirm: () => set({ bulkDeleteConfirmPods: null }),
    openBulkRestartConfirm: (pods) => set({ bulkRestartConfirmPods: pods.map(bound) }),
    closeBulkRestartConfirm: () => set({ bulkRestartConfirmPods: null }),
    openWorkloadAction: (action) => set({ workloadAction: bound(action) }),
    closeWorkloadAction: () => set({ workloadAction: null }),
    openBulkWorkloadAction: (action) => set({ bulkWorkloadAction: bound(action) }),
    closeBulkWorkloadAction: () => set({ bulkWorkloadAction: null }),
  };
};
