'use client';

import dynamic from 'next/dynamic';
import { useClusterStore } from '@/stores/cluster-store';

// Loaded at first opening, so the first page carries none of their code.
const KubeconfigDialog = dynamic(
  () => import('@/features/kubeconfig/components/kubeconfig-dialog').then((m) => m.KubeconfigDialog),
  { ssr: false },
);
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

export function ClusterDialogs() {
  const kubeconfigOpened = useClusterStore((s) => s.isKubeconfigModalOpen);
  const endpointOpened = useClusterStore((s) => s.isEndpointModalOpen);
  const resourceEditorOpened = useClusterStore((s) => s.resourceEditorTarget !== null);
  const deleteResourceOpened = useClusterStore((s) => s.deleteResourceTarget !== null);
  return (
    <>
      {kubeconfigOpened ? <KubeconfigDialog /> : null}
      {endpointOpened ? <EndpointDialog /> : null}
      {resourceEditorOpened ? <ResourceEditorDialog /> : null}
      {deleteResourceOpened ? <DeleteResourceDialog /> : null}
    </>
  );
}
