// Whether an Escape press belongs to an overlay above the drawer rather
// than to the drawer itself.

import type { ClusterState } from '@/stores/cluster/state';

type Overlays = Pick<
  ClusterState,
  | 'workloadAction'
  | 'bulkWorkloadAction'
  | 'logsModalPod'
  | 'execModalPod'
  | 'deleteConfirmPod'
  | 'restartConfirmPod'
  | 'bulkDeleteConfirmPods'
  | 'bulkRestartConfirmPods'
  | 'isEndpointModalOpen'
  | 'isKubeconfigModalOpen'
  | 'resourceEditorTarget'
  | 'deleteResourceTarget'
>;

export function overlayAboveDrawer(s: Overlays, commandPaletteOpen: boolean): boolean {
  return Boolean(
    s.workloadAction ||
    s.bulkWorkloadAction ||
    s.logsModalPod ||
    s.execModalPod ||
    s.deleteConfirmPod ||
    s.restartConfirmPod ||
    (s.bulkDeleteConfirmPods && s.bulkDeleteConfirmPods.length > 0) ||
    (s.bulkRestartConfirmPods && s.bulkRestartConfirmPods.length > 0) ||
    s.isEndpointModalOpen ||
    s.isKubeconfigModalOpen ||
    // The editor and delete dialogs open over the drawer from its Edit tab.
    s.resourceEditorTarget ||
    s.deleteResourceTarget ||
    commandPaletteOpen,
  );
}
