'use client';

// Network Observability: which CNI the cluster runs and the size of its
// networking and, on Cilium, its policies, endpoints and Hubble flows.

import { Search, X } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import {
  AnimatedTabs,
  EmptyState,
  TabPanel,
  RefreshButton,
  StatusBadge,
  TableSkeleton,
  Tooltip,
} from '@/components/ui';
import type { AnimatedTab } from '@/components/ui/animated-tabs';
import { NarrowedScopeBanner, useNarrowedScope } from '@/features/list-frame';
import { useClusterStore } from '@/stores/cluster-store';
import { endpointFields, flowFields, matching, policyFields } from '../lib/cilium-rows';
import {
  hubbleBadge,
  isCiliumResult,
  providerBadge,
  SEARCH_PLACEHOLDERS,
  versionChip,
  type Section,
} from '../lib/observability-texts';
import { EndpointsTable, PoliciesTable } from './cilium-tables';
import { FlowsSection } from './flows-section';
import { OverviewPanel } from './overview-panel';

function refresh() {
  const s = useClusterStore.getState();
  if (!s.currentContext) return;
  void s.loadNetworkObservability(s.currentContext);
  if (isCiliumResult(s.networkObservability)) void s.loadCiliumResources(s.currentNamespace);
}

function useLoading(isCilium: boolean, own: string | undefined) {
  const context = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const interval = useClusterStore((s) => s.autoRefreshInterval);
  // Read again when the identity turns out to read one namespace only.
  useEffect(() => {
    if (context) void useClusterStore.getState().loadNetworkObservability(context);
  }, [context, own]);
  useEffect(() => {
    if (context && isCilium) void useClusterStore.getState().loadCiliumResources(namespace);
  }, [context, namespace, isCilium]);
  useEffect(() => {
    if (interval <= 0 || !context) return;
    const timer = setInterval(refresh, interval);
    return () => clearInterval(timer);
  }, [interval, context]);
}

export function NetworkObservabilityView() {
  const result = useClusterStore((s) => s.networkObservability);
  const loading = useClusterStore((s) => s.isNetworkObservabilityLoading);
  const error = useClusterStore((s) => s.networkObservabilityError);
  const cilium = useClusterStore((s) => s.ciliumResources);
  const ciliumLoading = useClusterStore((s) => s.isCiliumLoading);
  const ciliumLoadedOnce = useClusterStore((s) => s.hasLoadedCiliumOnce);
  const flows = useClusterStore((s) => s.hubbleFlows);
  const [section, setSection] = useState<Section>('overview');
  const [search, setSearch] = useState('');

  const isCilium = isCiliumResult(result);
  const narrowed = useNarrowedScope();
  useLoading(isCilium, narrowed?.namespace);
  // Leaving Cilium (another context) goes back to the overview.
  if (!isCilium && section !== 'overview') setSection('overview');
  const shown = isCilium ? section : 'overview';

  const policies = useMemo(() => matching(cilium?.policies ?? [], search, policyFields), [cilium, search]);
  const endpoints = useMemo(() => matching(cilium?.endpoints ?? [], search, endpointFields), [cilium, search]);
  const shownFlows = useMemo(() => matching(flows, search, flowFields), [flows, search]);

  const status = cilium?.status;
  const version = result?.cni?.version || status?.version;
  const chip = versionChip(version);
  const provider = providerBadge(result, error);
  const hubble = hubbleBadge(isCilium, isCilium && !status && ciliumLoading, status);
  const busy = loading || (isCilium && ciliumLoading);
  const searching = search.trim() !== '';

  const sections: AnimatedTab[] = [{ id: 'overview', label: 'Overview', testId: 'network-observability-tab-overview' }];
  if (isCilium)
    sections.push(
      { id: 'policies', label: 'Policies', badge: cilium?.policies?.length ?? 0, testId: 'cilium-tab-policies' },
      { id: 'endpoints', label: 'Endpoints', badge: cilium?.endpoints?.length ?? 0, testId: 'cilium-tab-endpoints' },
      { id: 'flows', label: 'Hubble Flows', badge: flows.length, testId: 'cilium-tab-flows' },
    );

  const body = () => {
    if (!result) {
      if (error)
        return (
          <EmptyState
            title="Network observability unavailable"
            description={error || 'The connected cluster did not return network information.'}
            action={{ label: 'Re-scan Cluster', onClick: refresh }}
          />
        );
      return <TableSkeleton rows={8} columns={4} />;
    }
    if (shown === 'overview')
      return <OverviewPanel result={result} version={version} isCilium={isCilium} namespace={narrowed?.namespace} />;
    if (ciliumLoading && !ciliumLoadedOnce) return <TableSkeleton rows={10} columns={8} />;
    if (shown === 'policies') return <PoliciesTable rows={policies} searching={searching} />;
    if (shown === 'endpoints') return <EndpointsTable rows={endpoints} searching={searching} />;
    return <FlowsSection flows={shownFlows} searching={searching} hubbleAvailable={status?.hubbleAvailable === true} />;
  };

  return (
    <div data-testid="network-observability-view" className="flex h-full min-h-0 flex-col gap-4 p-5">
      <header className="flex flex-wrap items-center gap-2">
        <div className="mr-auto">
          <h1 className="text-[16px] font-semibold text-foreground">Network Observability</h1>
          <p className="text-[12px] text-muted">CNI health, policies and flow visibility</p>
        </div>
        <StatusBadge data-testid="cni-provider-badge" variant={provider.variant} label={provider.label} size="md" />
        {chip ? (
          <Tooltip content={chip.full}>
            <span className="rounded-md border border-border px-2 py-0.5 font-mono text-[11px] text-muted">
              {chip.text}
            </span>
          </Tooltip>
        ) : null}
        <StatusBadge data-testid="hubble-badge" variant={hubble.variant} label={hubble.label} size="md" />
        <RefreshButton label="Refresh network observability" busy={busy} onClick={refresh} />
      </header>
      <NarrowedScopeBanner narrowed={narrowed} />

      <div className="flex flex-wrap items-center gap-3">
        <AnimatedTabs
          tabs={sections}
          activeId={shown}
          onChange={(id) => setSection(id as Section)}
          layoutId="network-observability-section"
          ariaLabel="Network observability sections"
        />
        {isCilium && shown !== 'overview' ? (
          <div className="relative">
            <Search className="pointer-events-none absolute top-1/2 left-2 size-3.5 -translate-y-1/2 text-muted" />
            <input
              data-testid="network-observability-search"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder={SEARCH_PLACEHOLDERS[shown]}
              aria-label={SEARCH_PLACEHOLDERS[shown]}
              className="h-8 w-64 rounded-md border border-border bg-background pr-7 pl-7 text-[12px] text-foreground outline-none focus:border-accent"
            />
            {search ? (
              <button
                type="button"
                aria-label="Clear network observability search"
                onClick={() => setSearch('')}
                className="absolute top-1/2 right-1.5 -translate-y-1/2 text-muted hover:text-foreground"
              >
                <X className="size-3.5" />
              </button>
            ) : null}
          </div>
        ) : null}
        {error ? <span className="text-[12px] text-rose-600 dark:text-rose-400">{error}</span> : null}
        {isCilium && status?.message ? <span className="text-[12px] text-muted">{status.message}</span> : null}
      </div>

      <TabPanel activeId={shown} className="flex min-h-0 flex-1 flex-col">
        {body()}
      </TabPanel>
    </div>
  );
}
