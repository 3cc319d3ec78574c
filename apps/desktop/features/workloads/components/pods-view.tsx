'use client';

// The Pods screen: every pod of the current context in the list frame,
// narrowed by namespace, node, label selector, health and a search text,
// with the containers of a pod in its expanded row and the pod actions.

import { RotateCw, Trash2, X } from 'lucide-react';
import { useEffect, useMemo } from 'react';
import { EmptyState, TableSkeleton, Tooltip } from '@/components/ui';
import { ReadRefusal } from '@/components/ui/read-refusal';
import {
  countIgnoringCase,
  ListFooter,
  unreadableReason,
  ListTable,
  ListToolbar,
  NamespaceHint,
  NarrowedScopeBanner,
  NotCurrentBanner,
  footerNamespace,
  narrowEmptyState,
  useNarrowedScope,
  PanelEmptyState,
  SelectionBar,
  useListFrame,
  type SpecInputs,
} from '@/features/list-frame';
import type { PodSummary } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { notCurrentText } from '@/stores/cluster/currency';
import { refreshAndTell } from '../lib/refresh-toast';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { usePreferencesStore } from '@/stores/preferences-store';
import { podsEmptyState, type PodsEmptyAction } from '../lib/pods-empty-state';
import { podPipelineSpec, type PodSortField } from '../lib/pods-pipeline';
import { podColumns } from './pod-columns';
import { PodContainers } from './pod-containers';

const RESOURCE_WORD = 'pods';

const podDetail = (pod: PodSummary) => <PodContainers pod={pod} />;

const openPod = (pod: PodSummary) =>
  useClusterStore.getState().openInspector({
    kind: 'Pod',
    name: pod.name,
    namespace: pod.namespace,
    status: pod.status,
    data: pod,
  });

function usePodSpec(namespace: string, node: string | null, label: string | null, inputs: SpecInputs<PodSortField>) {
  const { search, statusFilter, sort } = inputs;
  return useMemo(
    () => podPipelineSpec({ namespace, node, label, search, statusFilter, sort }),
    [namespace, node, label, search, statusFilter, sort],
  );
}

export function PodsView() {
  const pods = useClusterStore((s) => s.pods);
  const totalPodsCount = useClusterStore((s) => s.totalPodsCount);
  const isPodsLoading = useClusterStore((s) => s.isPodsLoading);
  const hasLoadedPodsOnce = useClusterStore((s) => s.hasLoadedPodsOnce);
  const readError = useClusterStore((s) => s.listReads.pods?.error ?? null);
  const readAt = useClusterStore((s) => s.listReads.pods?.at ?? null);
  const read = readError === null ? undefined : { at: readAt, error: readError };
  // Pods follow their own watch, whose outage is the cluster's.
  const notCurrent = useClusterStore((s) => notCurrentText(s.reach, s.streamLoss, undefined));
  const currentContext = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const othersUnseen = useClusterStore((s) => s.rbacMode === 'namespace-scoped');
  const connectionStatus = useClusterStore((s) => s.connectionStatus);
  const autoRefreshInterval = useClusterStore((s) => s.autoRefreshInterval);
  const node = useClusterStore((s) => s.podNodeFilter);
  const label = useClusterStore((s) => s.podLabelFilter);
  const labelSource = useClusterStore((s) => s.podLabelFilterSource);
  const kubectl = useKubectlTarget();
  const narrowed = useNarrowedScope();
  const defaultPageSize = usePreferencesStore((s) => s.defaultPageSize);
  const store = useClusterStore.getState;

  const frame = useListFrame<PodSummary, PodSortField>({
    rows: pods,
    defaultPageSize,
    initialSort: 'name',
    scopeKey: JSON.stringify([namespace, node, label]),
    useSpec: (inputs) => usePodSpec(namespace, node, label, inputs),
  });
  const { view, window, expanded, toggleExpanded } = frame;
  const several = namespace === 'all' && !narrowed;
  const columns = useMemo(() => podColumns(expanded, toggleExpanded, several), [expanded, toggleExpanded, several]);
  const { selected, setSelected } = frame;
  const selection = useMemo(() => ({ selected, onChange: setSelected }), [selected, setSelected]);

  const empty = pods.size === 0;
  useEffect(() => {
    if (currentContext && (!hasLoadedPodsOnce || empty)) void useClusterStore.getState().loadPods();
  }, [currentContext, hasLoadedPodsOnce, empty]);

  useEffect(() => {
    if (autoRefreshInterval <= 0 || !currentContext) return;
    const timer = setInterval(() => void useClusterStore.getState().loadPods(), autoRefreshInterval);
    return () => clearInterval(timer);
  }, [autoRefreshInterval, currentContext]);

  // An unreachable context keeps its screen; it says so instead.
  if (connectionStatus === 'offline' && !currentContext) {
    return (
      <EmptyState
        variant="empty"
        title="No Cluster Connected"
        description="Connect or import a kubeconfig file to view and manage live pods."
        action={{ label: 'Import Kubeconfig', onClick: () => store().openKubeconfigModal('browse') }}
      />
    );
  }

  const refresh = () => void refreshAndTell(store().loadPods(), 'pod');
  const rows = view.rows;
  const loaded = pods.size;
  const inNamespace = namespace === 'all' ? loaded : countIgnoringCase(view.namespaceCounts, namespace);
  const footerBase = node !== null ? (view.counts.footerBase ?? 0) : loaded;
  const labelClear = labelSource ? `Clear ${labelSource.split(':')[0]!.toLowerCase()} filter` : 'Clear label filter';

  const selectedRefs = () =>
    [...frame.selected].map((key) => {
      const at = key.indexOf('/');
      return { namespace: key.slice(0, at), name: key.slice(at + 1) };
    });

  const showHint = namespace !== 'all' && rows.length === 0 && loaded > 0 && frame.search === '' && node === null;
  const skeleton = !hasLoadedPodsOnce || (isPodsLoading && rows.length === 0);

  const chips = (
    <>
      {node !== null && (
        <span className="flex h-7 items-center gap-1 rounded-md border border-accent/30 bg-accent/5 px-2 text-[11px]">
          Node: <span className="font-mono">{node}</span>
          <button type="button" aria-label="Clear node filter" onClick={() => store().setPodNodeFilter(null)}>
            <X className="size-3" />
          </button>
        </span>
      )}
      {label !== null && (
        <Tooltip content={label}>
          <span className="flex h-7 items-center gap-1 rounded-md border border-accent/30 bg-accent/5 px-2 text-[11px]">
            {labelSource ? (
              <b>{labelSource}</b>
            ) : (
              <>
                Label: <span className="font-mono">{label}</span>
              </>
            )}
            <button type="button" aria-label={labelClear} onClick={() => store().setPodLabelFilter(null, null)}>
              <X className="size-3" />
            </button>
          </span>
        </Tooltip>
      )}
    </>
  );

  const emptyAction = (id: PodsEmptyAction) => {
    const s = store();
    if (id === 'clear-node') s.setPodNodeFilter(null);
    else if (id === 'clear-label') s.setPodLabelFilter(null, null);
    else if (id === 'view-all-workloads') frame.setStatusFilter('all');
    else if (id === 'clear-filters') {
      frame.setSearch('');
      frame.setStatusFilter('all');
    } else if (id === 'view-all-namespaces' || id === 'search-all-namespaces') s.setCurrentNamespace('all');
    else void s.loadPods();
  };

  const body = () => {
    if (skeleton) return <TableSkeleton rows={10} />;
    // No rows because none could be read: the refusal, never "No pods".
    if (loaded === 0 && readError) {
      // A list narrowed to one namespace was refused there.
      const refusedIn = narrowed?.namespace ?? (namespace === 'all' ? null : namespace);
      return <ReadRefusal what={RESOURCE_WORD} {...(refusedIn ? { namespace: refusedIn } : {})} message={readError} />;
    }
    if (rows.length === 0) {
      const e = narrowEmptyState(
        podsEmptyState({
          namespace,
          node,
          label,
          labelSource,
          search: frame.deferredSearch,
          statusFilter: frame.statusFilter,
          inNamespace,
          loaded,
          storeTotal: totalPodsCount,
          resourceWord: RESOURCE_WORD,
          namespaceCounts: view.namespaceCounts,
          othersUnseen,
          kubectl,
        }),
        narrowed,
        RESOURCE_WORD,
      );
      return <PanelEmptyState texts={e} onNamespace={(ns) => store().setCurrentNamespace(ns)} onAction={emptyAction} />;
    }
    return (
      <ListTable
        data-tour="pods-table"
        rows={rows}
        version={view.version}
        start={window.start}
        end={window.end}
        rowKey={namespacedKey}
        columns={columns}
        sort={frame.sort}
        onSort={(field) => frame.toggleSort(field as PodSortField)}
        selection={selection}
        expanded={frame.expanded}
        renderDetail={podDetail}
        onRowClick={openPod}
      />
    );
  };

  return (
    <div data-testid="pods-view" className="flex h-full min-h-0 flex-col">
      <ListToolbar
        search={frame.search}
        onSearch={frame.setSearch}
        placeholder={node !== null ? `Filter pods on ${node}...` : 'Filter pods by name, node, IP...'}
        pills={[
          { id: 'all', label: 'All', count: view.pillCounts.all ?? 0 },
          { id: 'running', label: 'Running', count: view.pillCounts.running ?? 0 },
          { id: 'pending', label: 'Pending', count: view.pillCounts.pending ?? 0, marker: 'pending' },
          { id: 'failing', label: 'Failing', count: view.pillCounts.failing ?? 0, marker: 'warning' },
        ]}
        activePill={frame.statusFilter}
        onPill={frame.setStatusFilter}
        itemCount={rows.length}
        onRefresh={refresh}
        refreshing={isPodsLoading}
        chips={chips}
        tourPrefix="pods"
        unreadable={unreadableReason(read)}
      />
      <NotCurrentBanner text={notCurrent} />
      <NarrowedScopeBanner narrowed={narrowed} />
      {showHint && (
        <NamespaceHint
          text={`No workloads running in namespace "${namespace}" (${loaded} active pods available in cluster)`}
          namespace={namespace}
          counts={view.namespaceCounts}
          loaded={loaded}
          onNamespace={(ns) => store().setCurrentNamespace(ns)}
        />
      )}
      <SelectionBar
        count={frame.selected.size}
        noun="pod"
        plural="pods"
        onClear={() => frame.setSelected(new Set())}
        actions={
          <>
            <button
              type="button"
              className="flex items-center gap-1 rounded-md border border-border px-2 py-1 hover:bg-surface-hover"
              onClick={() => store().openBulkRestartConfirm(selectedRefs())}
            >
              <RotateCw className="size-3" /> Restart Workloads ({frame.selected.size})
            </button>
            <button
              type="button"
              className="flex items-center gap-1 rounded-md border border-rose-500/40 px-2 py-1 text-rose-700 hover:bg-rose-500/10 dark:text-rose-400"
              onClick={() => store().openBulkDeleteConfirm(selectedRefs())}
            >
              <Trash2 className="size-3" /> Delete Selected ({frame.selected.size})
            </button>
          </>
        }
      />
      {body()}
      <ListFooter
        count={rows.length}
        window={window}
        pageSize={frame.pageSize}
        scope={[
          footerNamespace(namespace, narrowed),
          ...(node !== null ? [`node: ${node}`] : []),
          ...(rows.length !== footerBase ? [`(filtered from ${footerBase} total)`] : []),
        ]}
        onPageSize={frame.setPageSize}
        onPage={frame.setPage}
        read={read}
        notCurrent={notCurrent}
      />
    </div>
  );
}
