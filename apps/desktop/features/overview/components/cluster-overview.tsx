'use client';

import { ChevronRight, Folder, LayoutDashboard, RefreshCw, Server, Stethoscope } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { ErrorBanner } from '@/components/ui/error-banner';
import { ErrorCard } from '@/components/ui/error-card';
import { OverviewSkeleton } from '@/components/ui/skeleton';
import { ClusterConnectionPanel } from '@/features/cluster-connection/components/cluster-connection-panel';
import { NarrowedScopeBanner, NotCurrentBanner, useNarrowedScope } from '@/features/list-frame';
import { notCurrentText, shownLatency } from '@/stores/cluster/currency';
import { overviewRefreshed } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import type { OverviewNode } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { historyKey, recordSamples, type NodeHistory } from '../lib/node-history';
import { filterPodsForNode, inspectNode, openPodsView } from '../lib/overview-actions';
import {
  effectiveMode,
  figureUnread,
  hostingNodeCount,
  isScoped,
  latencyLabel,
  namespaceCount,
  nodePodCounts,
  type Overview,
  scopedPods,
  type TelemetryMode,
} from '../lib/overview-rules';
import type { WarningEvent } from '../lib/warning-events';
import { OVERVIEW_TOP } from '@/features/app-frame/lib/navigate';
import { unreadPart, unreadText } from '@/lib/errors/unread';
import { DiagnosticsDrawer } from './diagnostics-drawer';
import { OverviewReadNotes } from './read-notes';
import { ScopeSwitch } from './scope-switch';
import { NodesSection, type NodesLayout } from './nodes-section';
import { TelemetryCard } from './telemetry-card';
import { UnhealthyPodsCard } from './unhealthy-pods-card';
import { WarningEventsCard } from './warning-events-card';
import { WorkloadsCard } from './workloads-card';

// Loads the overview when the connection comes up or the scope changes, and
// polls it at the preference's period.
function useOverviewLoading() {
  const status = useClusterStore((s) => s.connectionStatus);
  const context = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const interval = useClusterStore((s) => s.autoRefreshInterval);
  const up = status === 'connected' || status === 'degraded';
  useEffect(() => {
    if (!up) return;
    const store = useClusterStore.getState();
    void store.loadClusterOverview(context, namespace);
    if (store.pods.size === 0) void store.loadPods(namespace);
  }, [up, context, namespace]);
  useEffect(() => {
    if (interval <= 0 || !context) return;
    const timer = setInterval(() => void useClusterStore.getState().loadClusterOverview(context, namespace), interval);
    return () => clearInterval(timer);
  }, [interval, context, namespace]);
}

// One sample per node for every overview answer that arrives while the
// screen is shown; `at` is when the latest answer came, the "now" of the event
// ages. The samples are of one context and one mode (usage or requests): a
// change of either starts a new history, so two clusters' same-named nodes or
// the two measures never share a curve.
function useNodeHistory(live: boolean) {
  const context = useClusterStore((s) => s.currentContext);
  const key = historyKey(context, live);
  const fresh = (): { key: string; history: NodeHistory; at: number } => {
    const at = Date.now();
    const nodes = useClusterStore.getState().clusterOverview?.nodes ?? [];
    return { key, history: recordSamples(new Map(), nodes, at, live), at };
  };
  const [state, setState] = useState(fresh);
  if (state.key !== key) setState(fresh());
  useEffect(
    () =>
      useClusterStore.subscribe((next, previous) => {
        if (next.clusterOverview === previous.clusterOverview || !next.clusterOverview) return;
        if (historyKey(next.currentContext, live) !== key) return;
        const nodes = next.clusterOverview.nodes ?? [];
        const at = Date.now();
        setState((s) => (s.key === key ? { key, history: recordSamples(s.history, nodes, at, live), at } : s));
      }),
    [key, live],
  );
  return state;
}

async function refreshOverview() {
  const store = useClusterStore.getState();
  toast.info('Refreshing cluster telemetry...');
  const [diagnosis, overview] = await Promise.all([
    store.diagnoseContext(),
    store.loadClusterOverview(store.currentContext, store.currentNamespace),
  ]);
  const after = useClusterStore.getState();
  showTold(overviewRefreshed({ diagnosis, overview: { overview, error: after.overviewError }, reach: after.reach }));
}

export function ClusterOverview() {
  useOverviewLoading();
  const status = useClusterStore((s) => s.connectionStatus);
  const diagnosis = useClusterStore((s) => s.diagnosticResult);
  const overview = useClusterStore((s) => s.clusterOverview) as Overview | null;
  const loading = useClusterStore((s) => s.isOverviewLoading);
  const overviewError = useClusterStore((s) => s.overviewError);
  const context = useClusterStore((s) => s.currentContext);
  const selected = useClusterStore((s) => s.currentNamespace);
  // With "all" selected by an identity that may not list all namespaces,
  // the overview is of its own one, as the lists are.
  const narrowed = useNarrowedScope();
  const namespace = narrowed?.namespace ?? selected;
  const names = useClusterStore((s) => s.availableNamespaces);
  const latencyMs = useClusterStore((s) => shownLatency(s.latencyMs, s.connectionStatus));
  const serverVersion = useClusterStore((s) => s.serverVersion);
  const notCurrent = useClusterStore((s) => notCurrentText(s.reach, s.streamLoss, undefined));
  const [selectedNode, setSelectedNode] = useState<string | null>(null);
  const [layout, setLayout] = useState<NodesLayout>('grid');
  const [chosenMode, setChosenMode] = useState<TelemetryMode>('usage');
  const [drawerOpen, setDrawerOpen] = useState(false);
  const mode = effectiveMode(chosenMode, overview?.hasMetrics);
  const { history, at: eventsNow } = useNodeHistory(mode === 'usage');
  const closeDrawer = useCallback(() => setDrawerOpen(false), []);
  // The load never rejects: a retry that brought no overview failed.
  const retry = async () => {
    const store = useClusterStore.getState();
    if (!(await store.loadClusterOverview(context, selected))) {
      throw new Error(useClusterStore.getState().overviewError?.message ?? 'No overview');
    }
  };
  const inspect = useCallback((node: OverviewNode) => {
    setSelectedNode(node.name);
    inspectNode(node);
  }, []);

  const scoped = isScoped(namespace);
  // Unscoped, the screen needs only the number of pods, so a pod change does
  // not redraw it unless that number moves.
  const scopedRows = useClusterStore((s) => (scoped ? s.pods : null));
  const podTotal = useClusterStore((s) => s.pods.size);
  const inScope = useMemo(() => (scopedRows ? scopedPods(scopedRows, namespace) : []), [scopedRows, namespace]);
  const podCounts = useMemo(() => nodePodCounts(inScope), [inScope]);

  // An unreachable context keeps the figures last read, and says they are old.
  if (status === 'offline' && !overview) return <ClusterConnectionPanel />;
  if ((status === 'checking' && !diagnosis) || (loading && !overview)) return <OverviewSkeleton />;
  const o: Overview = overview ?? {};
  const events = (o.warningEvents ?? []) as WarningEvent[];
  const eventsUnread = unreadPart(o.unread, 'events');
  const nodes: OverviewNode[] = o.nodes ?? [];
  const nsCount = namespaceCount(names);
  const hosting = hostingNodeCount(nodes, podCounts);
  const unhealthy = figureUnread(o, 'unhealthyPods') ? 0 : (o.unhealthyPods ?? 0);
  const statusChip =
    status === 'connected'
      ? { text: 'Active', tone: 'bg-emerald-500/15 text-emerald-800 dark:text-emerald-400', dot: 'bg-emerald-500' }
      : status === 'offline'
        ? { text: 'Offline', tone: 'bg-rose-500/15 text-rose-700 dark:text-rose-400', dot: 'bg-rose-500' }
        : status === 'checking'
          ? {
              text: 'Probing...',
              tone: 'bg-amber-500/15 text-amber-700 dark:text-amber-400',
              dot: 'bg-amber-500 animate-pulse',
            }
          : { text: 'Degraded', tone: 'bg-rose-500/15 text-rose-700 dark:text-rose-400', dot: 'bg-rose-500' };

  return (
    <div id={OVERVIEW_TOP} data-testid="cluster-overview" className="flex flex-col gap-4 p-4">
      <NotCurrentBanner text={notCurrent} testId="overview-not-current" />
      {status === 'degraded' ? (
        <ErrorBanner
          message="Cluster connectivity is operating in degraded mode. Some network probes or RBAC checks reported issues."
          actionLabel="Re-run Diagnostics"
          onAction={() => void useClusterStore.getState().diagnoseContext()}
        />
      ) : null}
      {overview && overviewError ? (
        <ErrorBanner
          title="Cluster overview"
          code={overviewError.code}
          message={`The overview could not be refreshed; showing the last one. ${overviewError.message}`}
          actionLabel="Retry"
          onAction={retry}
        />
      ) : null}
      <div data-tour="overview-header" className="flex flex-wrap items-center gap-2">
        <LayoutDashboard className="size-5 text-accent" />
        <h1 className="text-[17px] font-semibold">Cluster Overview</h1>
        <ChevronRight className="size-4 text-muted" />
        <span className="rounded bg-surface-active px-2 py-0.5 font-mono text-[12px]">{context || 'default'}</span>
        <button
          type="button"
          data-testid="overview-status-chip"
          title="Inspect Connection & Security Diagnostics (TCP socket, TLS handshake, RBAC auth)"
          onClick={() => setDrawerOpen(true)}
          className={cn('flex items-center gap-1.5 rounded-full px-2 py-0.5 text-[11px] font-medium', statusChip.tone)}
        >
          <span className={cn('size-1.5 rounded-full', statusChip.dot)} />
          {statusChip.text}
          {latencyMs > 0 ? (
            <span className={cn(latencyMs > 1500 && 'font-bold text-amber-700 dark:text-amber-500')}>
              ({latencyLabel(latencyMs)})
            </span>
          ) : null}
        </button>
        <span className="hidden text-[11px] text-muted md:inline">
          k8s <b className="text-foreground">{serverVersion}</b>
        </span>
        <div className="ml-auto flex items-center gap-2">
          <ScopeSwitch active="single" />
          <button
            type="button"
            aria-label="Open Connection & Security Diagnostics"
            onClick={() => setDrawerOpen(true)}
            className="flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1 text-[12px] hover:bg-surface-hover"
          >
            <Stethoscope className="size-3.5" /> <span className="hidden sm:inline">Diagnostics</span>
          </button>
          <button
            type="button"
            aria-label="Refresh cluster telemetry and diagnostics"
            onClick={() => void refreshOverview()}
            className="flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1 text-[12px] hover:bg-surface-hover"
          >
            <RefreshCw className="size-3.5" /> <span className="hidden sm:inline">Refresh</span>
          </button>
        </div>
      </div>
      {/* Without any answer there are no figures: zeros would read as an empty cluster. */}
      {!overview && overviewError ? (
        <ErrorCard
          className="mt-6"
          title="Could not load the cluster overview"
          message={overviewError.message}
          code={overviewError.code}
          onRetry={retry}
          secondaryAction={{ label: 'Open Diagnostics', onClick: () => setDrawerOpen(true) }}
        />
      ) : (
        <>
          <NarrowedScopeBanner narrowed={narrowed} />
          <OverviewReadNotes overview={o} />
          {scoped && !narrowed ? (
            <div
              data-testid="namespace-scope-banner"
              className="flex flex-wrap items-center gap-2 rounded-lg border border-accent/30 bg-accent/5 px-3 py-2 text-[12px]"
            >
              <Folder className="size-3.5 text-accent" />
              Namespace Scope:
              <span className="rounded bg-accent/15 px-1.5 font-mono text-accent">{namespace}</span>
              <span className="text-muted">
                {(() => {
                  if (unreadPart(o.unread, 'pods')) return 'pods not readable';
                  const p = o.totalPods ?? inScope.length;
                  return `${p} pod${p === 1 ? '' : 's'}`;
                })()}
                {figureUnread(o, 'totalNodes') ? null : `, ${hosting} of ${o.totalNodes ?? 0} nodes hosting`}
              </span>
              <span className="ml-auto flex gap-2">
                <button type="button" onClick={openPodsView} className="text-accent hover:underline">
                  View Pods
                </button>
                <button
                  type="button"
                  title="Reset filter to all namespaces"
                  onClick={() => {
                    useClusterStore.getState().setCurrentNamespace('all');
                    toast.info('Cleared namespace filter. Showing all namespaces.');
                  }}
                  className="text-muted hover:text-foreground"
                >
                  Clear Filter
                </button>
              </span>
            </div>
          ) : null}
          <div data-tour="overview-metrics">
            <TelemetryCard
              overview={o}
              mode={mode}
              chosenMode={chosenMode}
              onMode={setChosenMode}
              scoped={scoped}
              namespace={namespace}
              scopedPodCount={scoped ? inScope.length : podTotal}
              hostingNodes={hosting}
              namespaceCount={nsCount}
            />
          </div>
          {unhealthy > 0 ? <UnhealthyPodsCard count={unhealthy} pods={o.unhealthyPodList ?? []} /> : null}
          <div data-tour="overview-nodes">
            <NodesSection
              nodes={nodes}
              readyNodes={o.readyNodes ?? 0}
              selectedNode={selectedNode}
              layout={layout}
              onLayout={setLayout}
              live={mode === 'usage'}
              scoped={scoped}
              namespace={namespace}
              hostingNodes={hosting}
              podCounts={podCounts}
              unread={unreadPart(o.unread, 'nodes')}
              nodePodsUnread={unreadPart(o.unread, 'nodePods')}
              history={history}
              onInspect={inspect}
              onFilterPods={filterPodsForNode}
            />
          </div>
          {events.length > 0 ? (
            <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
              <WorkloadsCard overview={o} scoped={scoped} namespace={namespace} fullWidth={false} />
              <WarningEventsCard
                events={events}
                scoped={scoped}
                namespace={namespace}
                namespaceCount={nsCount}
                now={eventsNow}
              />
            </div>
          ) : (
            <>
              {eventsUnread ? (
                <div
                  data-testid="overview-health-strip"
                  className="flex items-center gap-2 rounded-lg border border-amber-500/30 bg-amber-500/5 px-3 py-2 text-[12px]"
                >
                  <Server className="size-3.5 text-amber-700 dark:text-amber-400" />
                  Cluster Health: <b className="text-amber-700 dark:text-amber-400">Warning events not visible</b>
                  <span className="hidden text-muted md:inline">{unreadText(eventsUnread).title}</span>
                  <button type="button" onClick={openPodsView} className="ml-auto text-accent hover:underline">
                    Pods Explorer
                  </button>
                </div>
              ) : (
                <div
                  data-testid="overview-health-strip"
                  className={cn(
                    'flex items-center gap-2 rounded-lg border px-3 py-2 text-[12px]',
                    // No warning event, but unhealthy pods: not a green strip.
                    unhealthy > 0 ? 'border-amber-500/30 bg-amber-500/5' : 'border-emerald-500/30 bg-emerald-500/5',
                  )}
                >
                  <Server
                    className={cn(
                      'size-3.5',
                      unhealthy > 0 ? 'text-amber-700 dark:text-amber-400' : 'text-emerald-700 dark:text-emerald-500',
                    )}
                  />
                  Cluster Health: <b className="text-emerald-700 dark:text-emerald-500">0 Active Warnings</b>
                  <span className="hidden text-muted md:inline">
                    {unhealthy > 0
                      ? `${unhealthy} unhealthy pod${unhealthy === 1 ? '' : 's'}, listed above`
                      : 'All cluster workloads report healthy condition'}
                  </span>
                  <button type="button" onClick={openPodsView} className="ml-auto text-accent hover:underline">
                    Pods Explorer
                  </button>
                </div>
              )}
              <WorkloadsCard overview={o} scoped={scoped} namespace={namespace} fullWidth />
            </>
          )}
        </>
      )}
      <DiagnosticsDrawer isOpen={drawerOpen} onClose={closeDrawer} />
    </div>
  );
}
