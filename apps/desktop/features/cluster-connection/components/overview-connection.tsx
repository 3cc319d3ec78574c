'use client';

import dynamic from 'next/dynamic';
import { useClusterStore } from '@/stores/cluster-store';

const ClusterConnectionPanel = dynamic(
  () => import('./cluster-connection-panel').then((m) => m.ClusterConnectionPanel),
  { ssr: false },
);

// The overview tab until its screen lands: the connection panel while the
// cluster is offline, else the context and server version.
export function OverviewConnection() {
  const status = useClusterStore((s) => s.connectionStatus);
  const context = useClusterStore((s) => s.currentContext);
  const version = useClusterStore((s) => s.serverVersion);
  if (status === 'offline') return <ClusterConnectionPanel />;
  return (
    <div data-testid="overview-connected" className="p-6 text-[13px] text-muted">
      <span className="font-medium text-foreground">{context || 'No context'}</span> · {status} · {version}
    </div>
  );
}
