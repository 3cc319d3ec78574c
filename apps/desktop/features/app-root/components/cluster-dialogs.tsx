'use client';

import dynamic from 'next/dynamic';
import { useEffect, useState } from 'react';
import { useClusterStore } from '@/stores/cluster-store';

// Loaded at first opening, so the first page carries none of their code.
const loadKubeconfigDialog = () =>
  import('@/features/kubeconfig/components/kubeconfig-dialog').then((m) => m.KubeconfigDialog);
const KubeconfigDialog = dynamic(loadKubeconfigDialog, { ssr: false });
// Except the kubeconfig dialog's, fetched once the first page has drawn: it is
// the first thing a new user opens, and loading it at the click made that
// first opening slow.
const KUBECONFIG_PRELOAD_MS = 1000;
function usePreloadedKubeconfigDialog() {
  useEffect(() => {
    const timer = setTimeout(() => void loadKubeconfigDialog(), KUBECONFIG_PRELOAD_MS);
    return () => clearTimeout(timer);
  }, []);
}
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
  usePreloadedKubeconfigDialog();
  const logsOpened = useOpenedOnce(useClusterStore((s) => s.logsModalPod !== null));
  const execOpened = useOpenedOnce(useClusterStore((s) => s.execModalPod !== null));
  const kubeconfigOpened = useClusterStore((s) => s.isKubeconfigModalOpen);
  const endpointOpened = useClusterStore((s) => s.isEndpointModalOpen);
  const diagnosticsOpened = useClusterStore((s) => s.diagnosticsTarget !== null);
  const resourceEditorOpened = useClusterStore((s) => s.resourceEditorTarget !== null);
  const deleteResourceOpened = useClusterStore((s) => s.deleteResourceTarget !== null);
  return (
    <>
      {kubeconfigOpened ? <KubeconfigDialog /> : null}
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
