'use client';

import { RefreshCw, Search, Settings2, X } from 'lucide-react';
import { useMemo, useState } from 'react';
import { EmptyState } from '@/components/ui/empty-state';
import { ErrorBanner } from '@/components/ui/error-banner';
import { ScopeSwitch } from '@/features/overview/components/scope-switch';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { useFleetStore } from '@/stores/fleet-store';
import { openCluster, refreshFleet, retryFleet } from '../lib/fleet-actions';
import { emptyTotals, filterClusters, sortClusters, totalsTiles, type HealthFilter } from '../lib/fleet-rules';
import { useFleetLoading } from '../lib/use-fleet-loading';
import { ClusterCard } from './cluster-card';

const filters: Array<{ id: HealthFilter; label: string; count: 'total' | 'healthy' | 'degraded' | 'offline' }> = [
  { id: 'all', label: 'All', count: 'total' },
  { id: 'healthy', label: 'Healthy', count: 'healthy' },
  { id: 'attention', label: 'Needs attention', count: 'degraded' },
  { id: 'offline', label: 'Offline', count: 'offline' },
];

function LoadingCards({ count }: { count: number }) {
  return (
    <div data-testid="fleet-loading" className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
      {Array.from({ length: Math.min(6, Math.max(1, count)) }, (_, i) => (
        <div key={i} className="h-64 animate-pulse rounded-xl border border-border bg-surface" />
      ))}
    </div>
  );
}

export function FleetView() {
  const key = useFleetLoading();
  const contexts = useClusterStore((s) => s.availableContexts.length);
  const current = useClusterStore((s) => s.currentContext);
  const clusterLoading = useClusterStore((s) => s.isLoading);
  const openKubeconfig = useClusterStore((s) => s.openKubeconfigModal);
  const stored = useFleetStore((s) => s.overview);
  const loading = useFleetStore((s) => s.isLoading);
  const loadedOnce = useFleetStore((s) => s.hasLoadedOnce);
  const error = useFleetStore((s) => s.error);
  // Ages are told as of the snapshot's arrival, the moment its rows were read.
  const now = useFleetStore((s) => s.lastLoadedAt);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<HealthFilter>('all');
  const [opening, setOpening] = useState<string | null>(null);

  const snapshot = key === '' ? null : stored;
  const totals = snapshot?.totals ?? emptyTotals();
  const configured = key === '' ? 0 : totals.total || contexts;
  const rows = useMemo(() => sortClusters(snapshot?.clusters ?? [], current), [snapshot, current]);
  const shown = useMemo(() => filterClusters(rows, filter, search), [rows, filter, search]);

  const open = async (name: string) => {
    setOpening(name);
    try {
      await openCluster(name);
    } finally {
      setOpening(null);
    }
  };
  const clearFilters = () => {
    setSearch('');
    setFilter('all');
  };

  let body;
  if (key !== '' && !snapshot && (loading || !loadedOnce || clusterLoading)) {
    body = <LoadingCards count={contexts} />;
  } else if (key === '' && !clusterLoading && rows.length === 0) {
    body = (
      <EmptyState
        title="No clusters configured"
        description="Import a kubeconfig to start comparing cluster health in one place."
        action={{ label: 'Import Kubeconfig', onClick: () => openKubeconfig('browse') }}
      />
    );
  } else if (rows.length === 0) {
    body = (
      <EmptyState
        title="Unable to load cluster overview"
        description={error ?? 'No cluster snapshots were returned. Check the engine connection and try again.'}
        action={{ label: 'Retry', onClick: retryFleet }}
      />
    );
  } else if (shown.length === 0) {
    body = (
      <EmptyState
        variant="search"
        title="No clusters match this filter"
        description="Try a different health filter or clear the search query."
        action={{ label: 'Clear Filters', onClick: clearFilters }}
      />
    );
  } else {
    body = (
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
        {shown.map((row) => (
          <ClusterCard
            key={row.contextName}
            row={row}
            rows={rows}
            isCurrent={row.contextName === current}
            isOpening={opening === row.contextName}
            now={now}
            onOpen={(name) => void open(name)}
            onRetry={retryFleet}
          />
        ))}
      </div>
    );
  }

  return (
    <div data-testid="fleet-overview-view" className="flex flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start gap-3">
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <h1 className="text-lg font-semibold">All Clusters</h1>
            <span className="rounded-full bg-surface-active px-2 py-0.5 text-[11px]">{configured} configured</span>
            <span className="text-[11px] text-muted">All namespaces</span>
          </div>
          <p className="text-[12px] text-muted">
            Compare health, node capacity, failing workloads, and alerts without switching contexts.
          </p>
        </div>
        <div className="flex items-center gap-2">
          <ScopeSwitch active="fleet" />
          <button
            type="button"
            data-testid="fleet-manage-clusters"
            onClick={() => openKubeconfig('manage')}
            className="inline-flex h-7 items-center gap-1.5 rounded-md border bg-surface px-2.5 text-[12px] hover:bg-surface-hover"
          >
            <Settings2 className="size-3.5" />
            <span className="hidden sm:inline">Manage</span>
          </button>
          <button
            type="button"
            data-testid="fleet-refresh"
            disabled={loading}
            onClick={() => void refreshFleet()}
            className="inline-flex h-7 items-center gap-1.5 rounded-md border bg-surface px-2.5 text-[12px] hover:bg-surface-hover disabled:opacity-60"
          >
            <RefreshCw className={cn('size-3.5', loading && 'animate-spin')} />
            Refresh
          </button>
        </div>
      </header>
      {error && snapshot ? (
        <ErrorBanner
          className="rounded-md border"
          message={`Some cluster data could not be refreshed: ${error}`}
          actionLabel="Retry"
          onAction={retryFleet}
        />
      ) : null}
      <div className="grid grid-cols-2 gap-3 md:grid-cols-5">
        {totalsTiles(snapshot ? totals : null).map((tile) => (
          <div key={tile.label} className="rounded-xl border border-border bg-surface px-3 py-2">
            <div className="text-[11px] text-muted">{tile.label}</div>
            <div className={cn('font-mono text-lg font-semibold', tile.warn && 'text-amber-600 dark:text-amber-400')}>
              {tile.value}
            </div>
            <div title={tile.detail} className="truncate text-[11px] text-muted">
              {tile.detail}
            </div>
            {tile.coverage ? (
              <div
                data-testid="fleet-total-coverage"
                className="text-[11px] leading-tight text-amber-700 dark:text-amber-400"
              >
                {tile.coverage}
              </div>
            ) : null}
          </div>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <div className="relative min-w-[220px] flex-1">
          <Search className="pointer-events-none absolute left-2 top-1/2 size-3.5 -translate-y-1/2 text-muted" />
          <input
            data-testid="fleet-search"
            aria-label="Filter clusters"
            placeholder="Filter clusters by name, server, provider..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            className="h-8 w-full rounded-md border bg-surface pl-7 pr-7 text-[12px] outline-none focus:border-accent"
          />
          {search ? (
            <button
              type="button"
              aria-label="Clear cluster search"
              onClick={() => setSearch('')}
              className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded p-0.5 text-muted hover:text-foreground"
            >
              <X className="size-3.5" />
            </button>
          ) : null}
        </div>
        <div role="group" aria-label="Filter clusters by health" className="flex gap-1">
          {filters.map((f) => (
            <button
              key={f.id}
              type="button"
              data-testid={`fleet-filter-${f.id}`}
              aria-pressed={filter === f.id}
              onClick={() => setFilter(f.id)}
              className={cn(
                'h-7 rounded-md border px-2 text-[11px]',
                filter === f.id ? 'border-accent bg-accent/10 text-foreground' : 'bg-surface text-muted',
              )}
            >
              {f.label} <span className="font-mono">{totals[f.count]}</span>
            </button>
          ))}
        </div>
        <span className="ml-auto text-[11px] text-muted">
          {!snapshot && loading ? 'Loading clusters...' : `${shown.length} shown`}
        </span>
      </div>
      {body}
    </div>
  );
}
