export { WorkloadActionDialog } from './components/workload-action-dialog';
export { BulkWorkloadActionDialog } from './components/bulk-workload-action-dialog';
export { PodDeleteDialog, PodRestartDialog } from './components/pod-action-dialog';
