'use client';

// The Port Forwarding Manager: start loopback tunnels to pods and services,
// watch the engine's sessions (polled every 2 s) and stop them.

import { useEffect, useState } from 'react';
import { EmptyState, RefreshButton } from '@/components/ui';
import { NarrowedScopeBanner, useNarrowedScope } from '@/features/list-frame';
import { useClusterStore } from '@/stores/cluster-store';
import { formNamespace, sessionTotals } from '../lib/port-forward-form';
import { PortForwardForm } from './port-forward-form';
import { PortForwardsTable } from './port-forwards-table';

export const PORT_FORWARD_POLL_MS = 2000;

const chip = 'rounded-md border border-border bg-surface px-2 py-0.5 font-mono text-[11px] text-muted';

export function PortForwardsView() {
  const currentContext = useClusterStore((s) => s.currentContext);
  const currentNamespace = useClusterStore((s) => s.currentNamespace);
  const sessions = useClusterStore((s) => s.portForwards);
  const loading = useClusterStore((s) => s.isPortForwardsLoading);
  const narrowed = useNarrowedScope();
  const opening = formNamespace(currentNamespace, narrowed?.namespace);
  const [namespace, setNamespace] = useState(opening);
  // The form follows the top bar's namespace ("default" for all of them, or
  // the identity's own when it may read only that one).
  const [followed, setFollowed] = useState(opening);
  if (followed !== opening) {
    setFollowed(opening);
    setNamespace(opening);
  }

  useEffect(() => {
    if (!currentContext) return;
    const load = () => void useClusterStore.getState().loadPortForwards();
    load();
    const timer = setInterval(load, PORT_FORWARD_POLL_MS);
    return () => clearInterval(timer);
  }, [currentContext]);

  const totals = sessionTotals(sessions);
  return (
    <div data-testid="port-forwards-view" className="flex h-full min-h-0 flex-col gap-4 p-5">
      <header className="flex flex-wrap items-center gap-3">
        <div className="mr-auto">
          <h1 className="text-[16px] font-semibold text-foreground">Port Forwarding Manager</h1>
          <p className="text-[12px] text-muted">Loopback TCP tunnels to pods and services</p>
        </div>
        <span className={chip}>{`${totals.active} active`}</span>
        <span className={chip}>{`${totals.live} live conn`}</span>
        <span className={chip}>{`${totals.total} total`}</span>
        <RefreshButton
          label="Refresh port forwards"
          busy={loading}
          onClick={() => void useClusterStore.getState().loadPortForwards()}
        />
      </header>
      <NarrowedScopeBanner narrowed={narrowed && namespace === narrowed.namespace ? narrowed : null} />
      <PortForwardForm namespace={namespace} onNamespace={setNamespace} />
      {sessions.length === 0 ? (
        <EmptyState
          title="No port forwards yet"
          description="Start a loopback tunnel to reach a pod port without exposing it outside your machine."
          scopeBadge={`namespace: ${namespace}`}
        />
      ) : (
        <PortForwardsTable sessions={sessions} />
      )}
    </div>
  );
}
