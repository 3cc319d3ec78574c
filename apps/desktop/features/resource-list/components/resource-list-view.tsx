'use client';

// The list behind the networking, configuration, storage and access
// screens: the list frame without selection, expansion or actions menu,
// configured by a column table and a few row functions.

import { type LucideIcon } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { EmptyState, StatusBadge, TableSkeleton } from '@/components/ui';
import { ReadRefusal } from '@/components/ui/read-refusal';
import {
  namespaceColumnFit,
  CreateButton,
  ListFooter,
  unreadableReason,
  ListTable,
  ListToolbar,
  NarrowedScopeBanner,
  NotCurrentBanner,
  footerNamespace,
  narrowEmptyState,
  useNarrowedScope,
  useListFrame,
  type ListColumn,
  type SpecInputs,
} from '@/features/list-frame';
import { useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import type { SummaryRow } from '@/lib/engine-api';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import type { ListKindState } from '../hooks/use-list-kind';
import { usePreferencesStore } from '@/stores/preferences-store';
import { cn } from '@/lib/cn';
import { resourceEmptyState } from '../lib/resource-empty-state';
import {
  allCountKey,
  resourcePipelineSpec,
  SCOPED_COUNT,
  type ResourceFilter,
  type ResourceRowAccess,
  type ResourceScope,
  type SortValue,
} from '../lib/resource-list-spec';
import { CopyNameButton, RowActions } from './row-actions';

export interface ResourceColumn<T> {
  key: string;
  label: string;
  className?: string;
  sortValue?: (row: T) => SortValue;
  render: (row: T) => ReactNode;
  // As the list table's columns: the column gives way when the table is too
  // narrow (LIST_COLUMN_PRIORITY when absent); without a width it shares the rest.
  priority?: number;
  width?: number;
  minWidth?: number;
}

// Where a screen's own columns give way: after the namespace of a namespace
// shown (5), before that of all namespaces (2) and the age (1).
const LIST_COLUMN_PRIORITY = 3;
// Each row action button (size-6 and its gap).
const ACTION_BUTTON_PX = 26;

type RowAccessProps<T> = Omit<
  ResourceRowAccess<T>,
  'sortValues' | 'getKey' | 'getName' | 'getNamespace' | 'getCreationTimestamp'
> &
  Partial<Pick<ResourceRowAccess<T>, 'getKey' | 'getName' | 'getNamespace' | 'getCreationTimestamp'>>;

export interface ResourceListViewProps<T extends SummaryRow> extends RowAccessProps<T> {
  icon: LucideIcon;
  nounSingular: string;
  nounPlural: string;
  // The store list: rows, totals, flags and its reload.
  list: ListKindState<T>;
  searchPlaceholder: string;
  // The first is "all"; the caller owns which one is pressed.
  filters: readonly ResourceFilter<T>[];
  filterCounts?: 'scope' | 'all';
  activeFilter: string;
  setActiveFilter: (id: string) => void;
  columns: readonly ResourceColumn<T>[];
  getAge?: (row: T) => string;
  onRowClick: (row: T) => void;
  // Both for the context the list shows.
  describeCommand: (at: KubectlTarget, row: T) => string;
  onEdit?: (row: T) => void;
  onDelete?: (row: T) => void;
  onDiagnose?: (row: T) => void;
  onCreate?: () => void;
  // Names the test ids and the guided-tour anchors.
  idPrefix: string;
  clusterScoped?: boolean;
  includeClusterScoped?: boolean;
  emptyDescription?: string;
  codeCommand?: (at: KubectlTarget, namespace: string) => string;
}

const CLUSTER_SCOPE = 'Cluster Scope';

// Defaults for rows that carry the usual summary members.
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const nameOf = (row: SummaryRow) => row.name;
const namespaceOf = (row: SummaryRow) => row.namespace ?? '';
const ageOf = (row: SummaryRow) => text(row.age);
const createdOf = (row: SummaryRow) => text(row.creationTimestamp);

// Callers pass stable row functions, filters and columns (module-level or
// memoised), so the pipeline is rebuilt only when one of its inputs changes.
function useResourceSpec<T>(
  access: ResourceRowAccess<T>,
  filters: readonly ResourceFilter<T>[],
  scope: ResourceScope,
  filter: string,
  { search, sort }: SpecInputs<string>,
) {
  const { getKey, getName, getNamespace, getStatus, getCreationTimestamp, searchFields, sortValues } = access;
  const { namespace, clusterScoped, includeClusterScoped, filterCounts } = scope;
  return useMemo(
    () =>
      resourcePipelineSpec(
        { getKey, getName, getNamespace, getStatus, getCreationTimestamp, searchFields, sortValues },
        filters,
        { namespace, clusterScoped, includeClusterScoped, filterCounts },
        { search, filter, sort },
      ),
    [
      getKey,
      getName,
      getNamespace,
      getStatus,
      getCreationTimestamp,
      searchFields,
      sortValues,
      filters,
      namespace,
      clusterScoped,
      includeClusterScoped,
      filterCounts,
      search,
      filter,
      sort,
    ],
  );
}

export function ResourceListView<T extends SummaryRow>(props: ResourceListViewProps<T>) {
  const {
    nounSingular: singular,
    nounPlural: plural,
    clusterScoped = false,
    includeClusterScoped = false,
    filterCounts = 'scope',
  } = props;
  const namespace = useClusterStore((s) => s.currentNamespace);
  const othersUnseen = useClusterStore((s) => s.rbacMode === 'namespace-scoped');
  const connectionStatus = useClusterStore((s) => s.connectionStatus);
  const currentContext = useClusterStore((s) => s.currentContext);
  const kubectl = useKubectlTarget();
  const narrowed = useNarrowedScope(!clusterScoped);
  const defaultPageSize = usePreferencesStore((s) => s.defaultPageSize);

  const sortValues = useMemo(
    () =>
      Object.fromEntries(props.columns.flatMap((c) => (c.sortValue ? [[c.key, c.sortValue] as const] : []))) as Record<
        string,
        (row: T) => SortValue
      >,
    [props.columns],
  );
  const {
    list,
    getKey = namespacedKey,
    getName = nameOf,
    getNamespace = namespaceOf,
    getAge = ageOf,
    getCreationTimestamp = createdOf,
    getStatus,
    searchFields,
    filters,
    activeFilter,
  } = props;

  const frame = useListFrame<T, string>({
    rows: list.rows,
    defaultPageSize,
    initialSort: 'name',
    scopeKey: JSON.stringify([namespace, activeFilter]),
    useSpec: (inputs) =>
      useResourceSpec(
        { getKey, getName, getNamespace, getStatus, getCreationTimestamp, searchFields, sortValues },
        filters,
        { namespace, clusterScoped, includeClusterScoped, filterCounts },
        activeFilter,
        inputs,
      ),
  });
  const { view, window } = frame;

  // An unreachable context keeps its screen; it says so instead.
  if (connectionStatus === 'offline' && !currentContext) {
    return (
      <EmptyState
        variant="empty"
        title="No Cluster Connected"
        description={`Connect or import a kubeconfig file to view live ${plural}.`}
        action={{
          label: 'Import Kubeconfig',
          onClick: () => useClusterStore.getState().openKubeconfigModal('browse'),
        }}
      />
    );
  }

  const rows = view.rows;
  const loaded = list.rows.size;
  const everyRow = clusterScoped || namespace === 'all';
  // Lists that keep rows without a namespace count those in the scope too, so
  // the footer never reports more rows shown than the scope holds.
  const scoped = everyRow ? loaded : includeClusterScoped ? view.baseCount : (view.counts[SCOPED_COUNT] ?? 0);
  const total = list.totalCount || loaded;
  const setNamespace = (ns: string) => useClusterStore.getState().setCurrentNamespace(ns);
  const clearFilters = () => {
    frame.setSearch('');
    props.setActiveFilter('all');
  };

  const pillCount = (id: string) => (filterCounts === 'all' ? view.counts[allCountKey(id)] : view.pillCounts[id]) ?? 0;

  const columns: ListColumn<T>[] = [
    {
      id: 'name',
      header: 'Name',
      sortField: 'name',
      minWidth: 160,
      cell: (row) => {
        const name = getName(row);
        const Icon = props.icon;
        return (
          <span className="group flex min-w-0 max-w-80 items-center gap-1.5">
            <Icon aria-hidden className="size-3.5 shrink-0 text-muted" />
            <span title={name} className="truncate font-mono font-medium">
              {name}
            </span>
            <span data-owns-clicks className="opacity-0 group-hover:opacity-100 focus-within:opacity-100">
              <CopyNameButton name={name} label={`Copy ${singular.toLowerCase()} name`} />
            </span>
          </span>
        );
      },
    },
    {
      id: 'namespace',
      header: 'Namespace',
      sortField: 'namespace',
      // Cluster-scoped rows kept beside a namespace's differ from them by it.
      ...namespaceColumnFit((namespace === 'all' && !narrowed) || includeClusterScoped),
      cell: (row) => <span className="whitespace-nowrap text-muted">{getNamespace(row) || CLUSTER_SCOPE}</span>,
    },
    {
      id: 'status',
      header: 'Status',
      sortField: 'status',
      width: 110,
      cell: (row) => {
        const s = getStatus(row);
        return <StatusBadge label={s.label} variant={s.variant} pulse={s.pulse} />;
      },
    },
    ...props.columns.map((c): ListColumn<T> => ({
      id: c.key,
      header: c.label,
      sortField: c.sortValue ? c.key : undefined,
      className: cn('whitespace-nowrap', c.className),
      priority: c.priority ?? LIST_COLUMN_PRIORITY,
      width: c.width,
      minWidth: c.minWidth,
      cell: c.render,
    })),
    {
      id: 'age',
      header: 'Age',
      sortField: 'age',
      priority: 1,
      width: 56,
      cell: (row) => <span className="whitespace-nowrap text-muted">{getAge(row)}</span>,
    },
    {
      id: 'actions',
      header: <span className="sr-only">Actions</span>,
      ownsClicks: true,
      keepWhole: true,
      // The copy button and each of diagnose, edit and delete the screen offers.
      width: ACTION_BUTTON_PX * [true, props.onDiagnose, props.onEdit, props.onDelete].filter(Boolean).length,
      // Stays in view when the table scrolls sideways.
      className: 'sticky right-0 w-px bg-surface shadow-[-6px_0_6px_-6px_rgba(0,0,0,0.25)]',
      cell: (row) => (
        <RowActions
          name={getName(row)}
          command={props.describeCommand(kubectl, row)}
          onDiagnose={props.onDiagnose && (() => props.onDiagnose!(row))}
          onEdit={props.onEdit && (() => props.onEdit!(row))}
          onDelete={props.onDelete && (() => props.onDelete!(row))}
        />
      ),
    },
  ];

  const skeleton = !list.hasLoadedOnce || (list.isLoading && rows.length === 0);

  const body = () => {
    if (skeleton) return <TableSkeleton rows={10} columns={props.columns.length + 4} />;
    // No rows because none could be read: the refusal, never "No secrets".
    if (loaded === 0 && list.read?.error) {
      // A list narrowed to one namespace was refused there.
      const refusedIn = narrowed?.namespace ?? (everyRow ? null : namespace);
      return <ReadRefusal what={plural} {...(refusedIn ? { namespace: refusedIn } : {})} message={list.read.error} />;
    }
    if (rows.length === 0) {
      const e = narrowEmptyState(
        resourceEmptyState({
          plural,
          namespace,
          search: frame.deferredSearch,
          filter: activeFilter,
          scoped,
          loaded,
          namespaceCounts: view.namespaceCounts,
          othersUnseen,
          emptyDescription: props.emptyDescription,
          kubectl,
          codeCommand: props.codeCommand,
        }),
        narrowed,
        plural,
      );
      const act = (id: string) => () => {
        if (id === 'clear-filters') clearFilters();
        else if (id === 'reload') list.refresh();
        else setNamespace('all');
      };
      return (
        <EmptyState
          variant={e.variant}
          title={e.title}
          description={e.description}
          scopeBadge={e.scopeBadge}
          codeSnippet={e.codeSnippet}
          suggestions={e.suggestions.map((s) => ({
            label: `${s.namespace} (${s.count})`,
            onClick: () => setNamespace(s.namespace),
          }))}
          action={{ label: e.action.label, onClick: act(e.action.id) }}
          secondaryAction={e.secondaryAction && { label: e.secondaryAction.label, onClick: act(e.secondaryAction.id) }}
        />
      );
    }
    return (
      <ListTable
        data-tour={`${props.idPrefix}-table`}
        rows={rows}
        version={view.version}
        start={window.start}
        end={window.end}
        rowKey={getKey}
        columns={columns}
        sort={frame.sort}
        onSort={frame.toggleSort}
        onRowClick={props.onRowClick}
      />
    );
  };

  return (
    <div data-testid={`${props.idPrefix}-list`} className="flex h-full min-h-0 flex-col">
      <ListToolbar
        search={frame.search}
        onSearch={frame.setSearch}
        placeholder={props.searchPlaceholder}
        searchLabel={`Filter ${plural}`}
        pills={filters.map((f) => ({
          id: f.id,
          label: f.label,
          count: pillCount(f.id),
          marker: f.warn ? 'warning' : undefined,
          warnIcon: f.warn,
        }))}
        activePill={activeFilter}
        onPill={props.setActiveFilter}
        itemCount={rows.length}
        onRefresh={list.refresh}
        refreshing={list.isLoading}
        refreshLabel={`Refresh ${plural}`}
        tourPrefix={props.idPrefix}
        unreadable={unreadableReason(list.read)}
        actions={
          props.onCreate && (
            <CreateButton noun={singular} testId={`${props.idPrefix}-create`} onClick={props.onCreate} />
          )
        }
      />
      <NotCurrentBanner text={list.notCurrent} />
      <NarrowedScopeBanner narrowed={narrowed} />
      {body()}
      <ListFooter
        count={rows.length}
        window={window}
        pageSize={frame.pageSize}
        scope={[
          footerNamespace(namespace, narrowed),
          ...(rows.length !== scoped ? [`(filtered from ${scoped} total)`] : []),
          // A list never read has no total: its count would read as an empty namespace.
          ...(namespace !== 'all' && list.read?.at !== null ? [`${total} total ${plural}`] : []),
        ]}
        onPageSize={frame.setPageSize}
        onPage={frame.setPage}
        read={list.read}
        notCurrent={list.notCurrent}
      />
    </div>
  );
}
