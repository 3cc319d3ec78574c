'use client';

// One workload controller screen on the list frame: toolbar with search and
// status pills, optional banners, the selection toolbar, the table with its
// name, namespace, status, the screen's columns, age and actions menu, the
// detail row, the empty and offline states and the footer. Each screen
// passes its entry of the kind table, its columns and its detail section.

import { useEffect, useMemo, type ReactNode } from 'react';
import { EmptyState, StatusBadge, TableSkeleton } from '@/components/ui';
import {
  namespaceColumnFit,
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
  rowActionsColumn,
  type ListColumn,
  type SpecInputs,
  type WorkloadEmptyInputs,
  type WorkloadEmptyState,
} from '@/features/list-frame';
import { useClusterStore, type ListRead } from '@/stores/cluster-store';
import type { LoadOutcome } from '@/stores/cluster/list-kinds';
import { refreshAndTell } from '../lib/refresh-toast';
import { namespacedKey, type KeyedRows } from '@/stores/cluster/keyed-rows';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { usePreferencesStore } from '@/stores/preferences-store';
import type { WorkloadKindEntry } from '../lib/workload-kinds';
import { workloadPipelineSpec, type WorkloadRowBase, type WorkloadSortField } from '../lib/workload-pipeline';
import { NameCell } from './name-cell';
import { RowActionsMenu, type RowActionsMenuProps, type RowMenuItem } from './row-actions-menu';

export interface RowMenu {
  items: RowMenuItem[];
  commands: RowActionsMenuProps['commands'];
}

export interface WorkloadScreenProps<T extends WorkloadRowBase> {
  entry: WorkloadKindEntry<T>;
  testId: string;
  tour?: string;
  rows: KeyedRows<T>;
  total: number;
  loading: boolean;
  loadedOnce: boolean;
  // Set while the latest read of the list failed (the list hook keeps it current).
  read?: ListRead;
  // Set while the rows are not current.
  notCurrent?: string | null;
  load: (namespace: string) => Promise<LoadOutcome>;
  // Jobs and CronJobs are loaded by their container.
  loadOnDisplay: boolean;
  columns: ListColumn<T>[];
  detail: (row: T) => ReactNode;
  menu: (row: T) => RowMenu;
  emptyState: (inputs: WorkloadEmptyInputs) => WorkloadEmptyState;
  // The bulk toolbar's buttons for the selected rows still loaded.
  bulkActions?: (selected: T[], clear: () => void) => ReactNode;
  // The namespace hint's lead text, for screens that show it.
  hintText?: (namespace: string, loaded: number) => string;
  toolbarActions?: ReactNode;
  compactFooter?: boolean;
  // The name cell's expand toggle, when a screen names it its own way.
  expandLabels?: { expand: string; collapse: string };
  // A screen's own filter: its identity, its test, a banner, and how "Clear Filters" clears it.
  extra?: { key: string; passes: (row: T) => boolean; banner: ReactNode; clear: () => void };
}

function useWorkloadSpec<T extends WorkloadRowBase>(
  entry: WorkloadKindEntry<T>,
  namespace: string,
  extra: ((row: T) => boolean) | undefined,
  extraKey: string,
  inputs: SpecInputs<WorkloadSortField>,
) {
  const { search, statusFilter, sort } = inputs;
  return useMemo(
    () =>
      workloadPipelineSpec({
        namespace,
        search,
        statusFilter,
        sort,
        pills: entry.pills,
        searchFields: entry.searchFields,
        readiness: entry.readiness,
        extra,
      }),
    // `extra` follows `extraKey`; a new closure for the same key changes nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [entry, namespace, extraKey, search, statusFilter, sort],
  );
}

export function WorkloadScreen<T extends WorkloadRowBase>(props: WorkloadScreenProps<T>) {
  const { entry, rows, load } = props;
  const currentContext = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const othersUnseen = useClusterStore((s) => s.rbacMode === 'namespace-scoped');
  const connectionStatus = useClusterStore((s) => s.connectionStatus);
  const defaultPageSize = usePreferencesStore((s) => s.defaultPageSize);
  const kubectl = useKubectlTarget();
  const narrowed = useNarrowedScope();
  const store = useClusterStore.getState;
  const extraKey = props.extra?.key ?? '';

  const frame = useListFrame<T, WorkloadSortField>({
    rows,
    defaultPageSize,
    initialSort: 'name',
    scopeKey: JSON.stringify([namespace, extraKey]),
    useSpec: (inputs) => useWorkloadSpec(entry, namespace, props.extra?.passes, extraKey, inputs),
  });
  const { view, window } = frame;

  const { loadOnDisplay } = props;
  useEffect(() => {
    if (loadOnDisplay && currentContext) load(namespace);
    // The loader is the store's; it does not change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loadOnDisplay, currentContext, namespace]);

  // An unreachable context keeps its screen; it says so instead.
  if (connectionStatus === 'offline' && !currentContext) {
    return (
      <EmptyState
        variant="empty"
        title="No Cluster Connected"
        description={`Connect or import a kubeconfig file to view and manage live ${entry.plural}.`}
        action={{ label: 'Import Kubeconfig', onClick: () => store().openKubeconfigModal('browse') }}
      />
    );
  }

  const shown = view.rows;
  const loaded = rows.size;
  const scoped = namespace === 'all' ? loaded : countIgnoringCase(view.namespaceCounts, namespace);
  const selectable = entry.selection !== undefined;

  const nameColumn: ListColumn<T> = {
    id: 'name',
    header: 'Name',
    sortField: 'name',
    minWidth: 160,
    cell: (row) => {
      const key = namespacedKey(row);
      return (
        <NameCell
          name={row.name}
          open={frame.expanded.has(key)}
          onToggle={() => frame.toggleExpanded(key)}
          labels={props.expandLabels ?? { expand: 'Expand details', collapse: 'Collapse details' }}
          copyNoun={entry.copyNoun}
        />
      );
    },
  };
  const columns: ListColumn<T>[] = [
    nameColumn,
    {
      id: 'namespace',
      header: 'Namespace',
      sortField: 'namespace',
      ...namespaceColumnFit(namespace === 'all' && !narrowed),
      cell: (row) => <span className="text-muted">{row.namespace}</span>,
    },
    {
      id: 'status',
      header: 'Status',
      sortField: 'status',
      width: 120,
      cell: (row) => {
        const b = entry.badge(row);
        return <StatusBadge size="xs" variant={b.variant} label={b.label} pulse={b.pulse} />;
      },
    },
    // A screen's own columns give way between the namespace and the age.
    ...props.columns.map((c) => ({ ...c, priority: c.priority ?? 3 })),
    {
      id: 'age',
      header: 'Age',
      sortField: 'age',
      priority: 1,
      width: 56,
      cell: (row) => <span className="text-muted">{row.age ?? ''}</span>,
    },
    rowActionsColumn<T>((row) => {
      const m = props.menu(row);
      return (
        <RowActionsMenu
          name={row.name}
          namespace={row.namespace}
          upwardBelow={entry.menuUpwardBelow}
          items={m.items}
          commands={m.commands}
        />
      );
    }),
  ];

  const clearSelection = () => frame.setSelected(new Set());
  const selectedRows = () => {
    const out: T[] = [];
    for (const key of frame.selected) {
      const row = rows.get(key);
      if (row) out.push(row);
    }
    return out;
  };

  const emptyAction = (id: WorkloadEmptyState['action']['id']) => {
    if (id === 'clear-filters') {
      frame.setSearch('');
      frame.setStatusFilter('all');
      props.extra?.clear();
    } else if (id === 'view-all-namespaces' || id === 'search-all-namespaces') store().setCurrentNamespace('all');
    else load(namespace);
  };

  const showHint =
    props.hintText !== undefined && namespace !== 'all' && shown.length === 0 && loaded > 0 && frame.search === '';
  const skeleton = !props.loadedOnce || (props.loading && shown.length === 0);

  const body = () => {
    if (skeleton) return <TableSkeleton rows={entry.skeleton.rows} columns={entry.skeleton.columns} />;
    if (shown.length === 0) {
      const e = narrowEmptyState(
        props.emptyState({
          namespace,
          search: frame.deferredSearch,
          statusFilter: frame.statusFilter,
          scoped,
          loaded,
          namespaceCounts: view.namespaceCounts,
          othersUnseen,
          kubectl,
        }),
        narrowed,
        entry.plural,
      );
      return <PanelEmptyState texts={e} onNamespace={(ns) => store().setCurrentNamespace(ns)} onAction={emptyAction} />;
    }
    return (
      <ListTable
        data-tour={props.tour && `${props.tour}-table`}
        rows={shown}
        version={view.version}
        start={window.start}
        end={window.end}
        rowKey={namespacedKey}
        columns={columns}
        sort={frame.sort}
        onSort={(field) => frame.toggleSort(field as WorkloadSortField)}
        selection={selectable ? { selected: frame.selected, onChange: frame.setSelected } : undefined}
        expanded={frame.expanded}
        renderDetail={props.detail}
        onRowClick={(row) =>
          store().openInspector({
            kind: entry.kind,
            name: row.name,
            namespace: row.namespace,
            status: row.status,
            data: row,
          })
        }
      />
    );
  };

  const total = props.total || loaded;
  // A list never read has no total: its count would read as an empty namespace.
  const totalPart = namespace !== 'all' && props.read?.at !== null ? [`${total} total ${entry.plural}`] : [];
  const footerScope = props.compactFooter
    ? [narrowed ? footerNamespace(namespace, narrowed) : namespace, ...totalPart]
    : [
        footerNamespace(namespace, narrowed),
        ...(shown.length !== scoped ? [`(filtered from ${scoped} total)`] : []),
        ...totalPart,
      ];

  return (
    <div data-testid={props.testId} className="flex h-full min-h-0 flex-col">
      <ListToolbar
        search={frame.search}
        onSearch={frame.setSearch}
        placeholder={entry.placeholder}
        searchLabel={entry.searchLabel}
        pills={entry.pills.map((p) => ({
          id: p.id,
          label: p.label,
          count: view.pillCounts[p.id] ?? 0,
          marker: p.marker,
          icon: p.icon,
          iconGreen: p.iconGreen,
        }))}
        activePill={frame.statusFilter}
        onPill={frame.setStatusFilter}
        itemCount={shown.length}
        onRefresh={() => void refreshAndTell(load(namespace), entry.refreshNoun)}
        refreshing={props.loading}
        refreshLabel={entry.refreshLabel}
        unreadable={unreadableReason(props.read)}
        actions={props.toolbarActions}
        tourPrefix={props.tour}
      />
      <NotCurrentBanner text={props.notCurrent ?? null} />
      <NarrowedScopeBanner narrowed={narrowed} />
      {props.extra?.banner}
      {showHint && (
        <NamespaceHint
          text={props.hintText!(namespace, loaded)}
          namespace={namespace}
          counts={view.namespaceCounts}
          loaded={loaded}
          onNamespace={(ns) => store().setCurrentNamespace(ns)}
        />
      )}
      {entry.selection && (
        <SelectionBar
          count={frame.selected.size}
          noun={entry.selection.one}
          plural={entry.selection.many}
          onClear={clearSelection}
          actions={props.bulkActions?.(selectedRows(), clearSelection)}
        />
      )}
      {body()}
      <ListFooter
        count={shown.length}
        window={window}
        pageSize={frame.pageSize}
        scope={footerScope}
        onPageSize={frame.setPageSize}
        onPage={frame.setPage}
        compact={props.compactFooter}
        read={props.read}
        notCurrent={props.notCurrent ?? null}
      />
    </div>
  );
}
