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

const ServiceDiagnosticsDialog = dynamic(
  () =>
    import('@/features/service-diagnostics/components/service-diagnostics-dialog').then(
      (m) => m.ServiceDiagnosticsDialog,
    ),
  { ssr: false },
);

export function ClusterDialogs() {
  const kubeconfigOpened = useClusterStore((s) => s.isKubeconfigModalOpen);
  const endpointOpened = useClusterStore((s) => s.isEndpointModalOpen);
  const diagnosticsOpened = useClusterStore((s) => s.diagnosticsTarget !== null);
  return (
    <>
      {kubeconfigOpened ? <KubeconfigDialog /> : null}
      {endpointOpened ? <EndpointDialog /> : null}
      {diagnosticsOpened ? <ServiceDiagnosticsDialog /> : null}
    </>
  );
}
