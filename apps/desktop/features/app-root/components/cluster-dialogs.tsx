'use client';

import dynamic from 'next/dynamic';
import { useState } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { KubeconfigDialogSlot } from './kubeconfig-dialog-slot';

// Loaded at first opening, so the first page carries none of their code.
const EndpointDialog = dynamic(
  () => import('@/features/endpoint/components/endpoint-dialog').then((m) => m.EndpointDialog),
  { ssr: false },
);
const ResourceEditorDialog = dynamic(
  () => import('@/features/resource-editor/components/resource-editor-dialog').then((m) => m.ResourceEditorDialog),
  { ssr: false },
);
const DeleteResourceDialog = dynamic(
  () => import('@/features/resource-editor/components/delete-resource-dialog').then((m) => m.DeleteResourceDialog),
  { ssr: false },
);

// The confirmations of pod and workload changes.
const WorkloadActionDialog = dynamic(() => import('@/features/workload-actions').then((m) => m.WorkloadActionDialog), {
  ssr: false,
});
const BulkWorkloadActionDialog = dynamic(
  () => import('@/features/workload-actions').then((m) => m.BulkWorkloadActionDialog),
  { ssr: false },
);
const PodDeleteDialog = dynamic(() => import('@/features/workload-actions').then((m) => m.PodDeleteDialog), {
  ssr: false,
});
const PodRestartDialog = dynamic(() => import('@/features/workload-actions').then((m) => m.PodRestartDialog), {
  ssr: false,
});

function WorkloadDialogs() {
  const action = useClusterStore((s) => s.workloadAction !== null);
  const bulk = useClusterStore((s) => s.bulkWorkloadAction !== null);
  const podDelete = useClusterStore((s) => s.deleteConfirmPod !== null || s.bulkDeleteConfirmPods !== null);
  const podRestart = useClusterStore((s) => s.restartConfirmPod !== null || s.bulkRestartConfirmPods !== null);
  return (
    <>
      {action ? <WorkloadActionDialog /> : null}
      {bulk ? <BulkWorkloadActionDialog /> : null}
      {podDelete ? <PodDeleteDialog /> : null}
      {podRestart ? <PodRestartDialog /> : null}
    </>
  );
}
const ServiceDiagnosticsDialog = dynamic(
  () =>
    import('@/features/service-diagnostics/components/service-diagnostics-dialog').then(
      (m) => m.ServiceDiagnosticsDialog,
    ),
  { ssr: false },
);
const PodLogsDialog = dynamic(
  () => import('@/features/pod-logs/components/pod-logs-dialog').then((m) => m.PodLogsDialog),
  { ssr: false },
);
const ExecDialog = dynamic(() => import('@/features/exec/components/exec-dialog').then((m) => m.ExecDialog), {
  ssr: false,
});

// True from the first time `open` is set: the dialog then stays mounted, so
// its options survive between openings.
function useOpenedOnce(open: boolean): boolean {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open;
}

export function ClusterDialogs() {
  const logsOpened = useOpenedOnce(useClusterStore((s) => s.logsModalPod !== null));
  const execOpened = useOpenedOnce(useClusterStore((s) => s.execModalPod !== null));
  const endpointOpened = useClusterStore((s) => s.isEndpointModalOpen);
  const diagnosticsOpened = useClusterStore((s) => s.diagnosticsTarget !== null);
  const resourceEditorOpened = useClusterStore((s) => s.resourceEditorTarget !== null);
  const deleteResourceOpened = useClusterStore((s) => s.deleteResourceTarget !== null);
  return (
    <>
      <KubeconfigDialogSlot />
      {endpointOpened ? <EndpointDialog /> : null}
      <WorkloadDialogs />
      {diagnosticsOpened ? <ServiceDiagnosticsDialog /> : null}
      {logsOpened ? <PodLogsDialog /> : null}
      {execOpened ? <ExecDialog /> : null}
      {resourceEditorOpened ? <ResourceEditorDialog /> : null}
      {deleteResourceOpened ? <DeleteResourceDialog /> : null}
    </>
  );
}
