'use client';

// Hubble flows, loaded on request from the relay through the engine.

import { EmptyState } from '@/components/ui';
import type { HubbleFlow } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { FlowsTable } from './cilium-tables';

export const FLOWS_WANTED = 50;

export function FlowsSection({
  flows,
  searching,
  hubbleAvailable,
}: {
  flows: readonly HubbleFlow[];
  searching: boolean;
  hubbleAvailable: boolean;
}) {
  const loading = useClusterStore((s) => s.isHubbleFlowsLoading);
  const error = useClusterStore((s) => s.hubbleFlowsError);
  const load = () => void useClusterStore.getState().loadHubbleFlows(FLOWS_WANTED);
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      <div className="flex flex-wrap items-center gap-3 text-[12px]">
        <span className="text-muted">Latest flows via hubble-relay gRPC</span>
        {!hubbleAvailable ? (
          <span className="text-amber-600 dark:text-amber-400">Hubble relay is not available</span>
        ) : null}
        <button
          type="button"
          data-testid="hubble-load-flows"
          onClick={load}
          disabled={loading || !hubbleAvailable}
          className="ml-auto h-7 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
        >
          {loading ? 'Loading...' : 'Load Flows'}
        </button>
      </div>
      {error ? (
        <p role="alert" data-testid="hubble-flows-error" className="text-[12px] text-rose-600 dark:text-rose-400">
          {error}
        </p>
      ) : null}
      {flows.length > 0 ? (
        <FlowsTable rows={flows} />
      ) : searching ? (
        <EmptyState
          variant="search"
          title="No flows match your search"
          description="Clear the search to show all loaded Hubble flows."
        />
      ) : (
        <EmptyState
          title="No flows loaded"
          description="Load the most recent Hubble flows from the relay to inspect allowed and dropped traffic."
          action={hubbleAvailable ? { label: 'Load Flows', onClick: load } : undefined}
        />
      )}
    </div>
  );
}
