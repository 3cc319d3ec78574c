// The screen-local state of a list screen and its derived view: search (the
// filter reads a deferred copy, so typing never waits for a long list),
// status filter, sort, page size and page, selection and expanded rows.

import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import type { KeyedRows } from '@/stores/cluster/keyed-rows';
import { ListPipeline, type PipelineSpec, type PipelineView, type SortDirection } from '../lib/list-pipeline';
import { pageWindow, type PageWindow } from '../lib/paging';

export interface SortState<F extends string> {
  field: F;
  direction: SortDirection;
}

export interface SpecInputs<F extends string> {
  search: string;
  statusFilter: string;
  sort: SortState<F>;
}

export interface ListFrameOptions<T, F extends string> {
  rows: KeyedRows<T>;
  defaultPageSize: number;
  initialSort: F;
  // Namespace and the screen's own filters: a change returns to page 1.
  scopeKey: string;
  // The pipeline spec for these inputs; memoised by the caller on what it reads.
  useSpec: (inputs: SpecInputs<F>) => PipelineSpec<T>;
}

export interface ListFrame<T, F extends string> {
  search: string;
  setSearch: (text: string) => void;
  deferredSearch: string;
  statusFilter: string;
  setStatusFilter: (id: string) => void;
  sort: SortState<F>;
  toggleSort: (field: F) => void;
  pageSize: number;
  setPageSize: (size: number) => void;
  setPage: (page: number) => void;
  window: PageWindow;
  view: PipelineView<T>;
  selected: ReadonlySet<string>;
  setSelected: (next: ReadonlySet<string>) => void;
  expanded: ReadonlySet<string>;
  toggleExpanded: (key: string) => void;
}

// A value that returns to `initial` whenever `key` changes, without an effect.
function useKeyedState<V>(key: string, initial: V): [V, (value: V | ((current: V) => V)) => void] {
  const [state, setState] = useState({ key, value: initial });
  const value = state.key === key ? state.value : initial;
  const set = useCallback(
    (next: V | ((current: V) => V)) =>
      setState((s) => {
        const current = s.key === key ? s.value : initial;
        return { key, value: typeof next === 'function' ? (next as (current: V) => V)(current) : next };
      }),
    [key, initial],
  );
  return [value, set];
}

const noKeys: ReadonlySet<string> = new Set();

export function useListFrame<T, F extends string>(options: ListFrameOptions<T, F>): ListFrame<T, F> {
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const [statusFilter, setStatusFilter] = useState('all');
  const [sort, setSort] = useState<SortState<F>>({ field: options.initialSort, direction: 'asc' });
  const [pageSize, setPageSize] = useKeyedState(String(options.defaultPageSize), options.defaultPageSize);
  const [page, setPage] = useKeyedState(JSON.stringify([deferredSearch, statusFilter, options.scopeKey, pageSize]), 1);
  // Selection and expanded rows name objects of one context: another context's
  // objects of the same names are not selected.
  const context = useClusterStore((s) => s.currentContext);
  const [selected, setSelected] = useKeyedState<ReadonlySet<string>>(context, noKeys);
  const [expanded, setExpanded] = useKeyedState<ReadonlySet<string>>(context, noKeys);

  const spec = options.useSpec({ search: deferredSearch, statusFilter, sort });
  const pipeline = useMemo(() => new ListPipeline(spec), [spec]);
  const view = useMemo(() => pipeline.update(options.rows), [pipeline, options.rows]);
  const window = pageWindow(view.rows.length, pageSize, page);
  // Stable, so the cells that use it need not draw again with every change to the list.
  const toggleExpanded = useCallback(
    (key: string) =>
      setExpanded((e) => {
        const next = new Set(e);
        if (!next.delete(key)) next.add(key);
        return next;
      }),
    [setExpanded],
  );

  return {
    search,
    setSearch,
    deferredSearch,
    statusFilter,
    setStatusFilter,
    sort,
    toggleSort: (field) =>
      setSort((s) =>
        s.field === field ? { field, direction: s.direction === 'asc' ? 'desc' : 'asc' } : { field, direction: 'asc' },
      ),
    pageSize,
    setPageSize,
    setPage,
    window,
    view,
    selected,
    setSelected,
    expanded,
    toggleExpanded,
  };
}
