'use client';

// The one table of every list screen: sortable headers, a selection column
// whose header acts on the shown page, rows that open on click and expand
// into a detail row, and a virtualised body, so a page of 150,000 rows
// draws only what is in view.

import { useVirtualizer } from '@tanstack/react-virtual';
import { ArrowDown, ArrowUp, ArrowUpDown } from 'lucide-react';
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { Checkbox } from '@/components/ui/checkbox';
import { cn } from '@/lib/cn';
import type { SortDirection } from '../lib/list-pipeline';
import { headerCheck, toggleKey, togglePage } from '../lib/paging';

export interface ListColumn<T> {
  id: string;
  header: ReactNode;
  // The sort field this header selects, when it sorts.
  sortField?: string;
  className?: string;
  cell: (row: T) => ReactNode;
  // Clicks in this cell do not open the row.
  ownsClicks?: boolean;
}

export interface ListTableProps<T> {
  rows: readonly T[];
  // Grows with each change to `rows`, which a pipeline changes in place.
  version?: number;
  // The shown page: rows[start, end).
  start: number;
  end: number;
  rowKey: (row: T) => string;
  columns: readonly ListColumn<T>[];
  sort: { field: string; direction: SortDirection };
  onSort: (field: string) => void;
  // Absent on screens without selection.
  selection?: { selected: ReadonlySet<string>; onChange: (next: ReadonlySet<string>) => void };
  expanded?: ReadonlySet<string>;
  renderDetail?: (row: T) => ReactNode;
  onRowClick?: (row: T) => void;
  // Screens name their rows for tests; a row may carry a tooltip.
  rowTestId?: string;
  rowTitle?: (row: T) => string | undefined;
  className?: string;
  'data-tour'?: string;
}

const ROW_HEIGHT = 40;
const indexKey = (i: number) => i;

const ariaSort = (active: boolean, direction: SortDirection) =>
  !active ? 'none' : direction === 'asc' ? 'ascending' : 'descending';

function SortHeader({
  column,
  sort,
  onSort,
}: {
  column: ListColumn<unknown>;
  sort: { field: string; direction: SortDirection };
  onSort: (field: string) => void;
}) {
  const field = column.sortField!;
  const active = sort.field === field;
  const Icon = !active ? ArrowUpDown : sort.direction === 'asc' ? ArrowUp : ArrowDown;
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    onSort(field);
  };
  return (
    <th
      scope="col"
      aria-sort={ariaSort(active, sort.direction)}
      tabIndex={0}
      onClick={() => onSort(field)}
      onKeyDown={onKeyDown}
      className={cn('cursor-pointer select-none px-3 text-left font-medium hover:text-foreground', column.className)}
    >
      <span className="inline-flex items-center gap-1">
        {column.header}
        <Icon aria-hidden className={cn('size-3', active ? 'text-accent' : 'opacity-40')} />
      </span>
    </th>
  );
}

function HeaderCheckbox({ state, onToggle }: { state: 'all' | 'some' | 'none'; onToggle: () => void }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <Checkbox
      ref={ref}
      aria-label="Select page"
      data-testid="select-page"
      data-state={state}
      checked={state === 'all'}
      onChange={onToggle}
      // The drawn box has no native mark for the partly selected state.
      className="indeterminate:border-accent indeterminate:bg-accent/40"
    />
  );
}

interface ListRowProps<T> {
  row: T;
  rowKey: string;
  index: number;
  columns: readonly ListColumn<T>[];
  columnCount: number;
  // Absent on screens without selection.
  selected?: boolean;
  onToggle?: (key: string) => void;
  isExpanded: boolean;
  renderDetail?: (row: T) => ReactNode;
  onRowClick?: (row: T) => void;
  // Only open rows are measured.
  measure?: (element: Element | null) => void;
  testId?: string;
  title?: string;
}

// One row and its detail row. Scrolling re-renders the table with the same
// props for every row still in view, so only rows that come into view render.
const ListRow = memo(function ListRow<T>({
  row,
  rowKey: key,
  index,
  columns,
  columnCount,
  selected,
  onToggle,
  isExpanded,
  renderDetail,
  onRowClick,
  measure,
  testId,
  title,
}: ListRowProps<T>) {
  const open = (e: MouseEvent<HTMLTableRowElement>) => {
    if ((e.target as HTMLElement).closest('[data-owns-clicks]')) return;
    onRowClick?.(row);
  };
  return (
    <tbody data-index={index} ref={measure}>
      <tr
        data-testid={testId ?? 'list-row'}
        data-row-key={key}
        title={title}
        aria-selected={selected}
        onClick={open}
        className={cn(
          'h-10 hover:bg-surface-hover [&>td]:border-b [&>td]:border-border-subtle',
          onRowClick && 'cursor-pointer',
          selected && 'bg-accent/5',
        )}
      >
        {onToggle && (
          <td className="w-9 px-3" data-owns-clicks>
            <Checkbox aria-label={`Select ${key}`} checked={selected ?? false} onChange={() => onToggle(key)} />
          </td>
        )}
        {columns.map((column) => (
          <td
            key={column.id}
            data-owns-clicks={column.ownsClicks ? '' : undefined}
            className={cn('px-3 align-middle', column.className)}
          >
            {column.cell(row)}
          </td>
        ))}
      </tr>
      {isExpanded && renderDetail && (
        <tr data-testid="list-detail-row">
          <td colSpan={columnCount} data-owns-clicks className="border-b border-border-subtle bg-background/60 p-0">
            {renderDetail(row)}
          </td>
        </tr>
      )}
    </tbody>
  );
}) as <T>(props: ListRowProps<T>) => ReactElement;

export function ListTable<T>(props: ListTableProps<T>) {
  const { rows, version, start, end, rowKey, columns, sort, onSort, selection, expanded, renderDetail, onRowClick } =
    props;
  const scroller = useRef<HTMLDivElement>(null);
  const count = Math.max(0, end - start);
  // A new key function would make the virtualiser rebuild the measurements
  // of every row of the page on each scroll step. Rows that can grow keep
  // their measured height by key; fixed rows go by index, whose key function
  // never changes.
  const keyOfRow = useCallback((i: number) => rowKey(rows[start + i]!), [rowKey, rows, start]);
  const getItemKey = renderDetail ? keyOfRow : indexKey;
  // The first draw holds the rows in view only; the rows beyond them that a
  // scroll needs come a frame later, once the first rows are painted.
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setSettled(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  // The virtualiser keeps its own state between renders; the component is left unmemoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: settled ? 8 : 0,
    getItemKey,
  });
  const items = virtualizer.getVirtualItems();
  // Only open rows are measured (a measurement forces a layout, and every
  // closed row is ROW_HEIGHT); a row that closes goes back to that height.
  useEffect(() => {
    for (const item of virtualizer.getVirtualItems()) {
      if (item.size !== ROW_HEIGHT && !expanded?.has(String(item.key))) virtualizer.resizeItem(item.index, ROW_HEIGHT);
    }
  }, [expanded, virtualizer]);
  const pageKeys = useCallback(
    function* () {
      for (let i = start; i < end; i++) yield rowKey(rows[i]!);
    },
    // `version` stands for the rows' contents, which change in place.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rowKey, rows, version, start, end],
  );
  // Over the whole page: worked out when the page or the selection changes, not on every scroll step.
  const pageCheck = useMemo(
    () => (selection ? headerCheck(pageKeys(), selection.selected) : 'none'),
    [pageKeys, selection],
  );
  const onToggle = useMemo(
    () => (selection ? (key: string) => selection.onChange(toggleKey(key, selection.selected)) : undefined),
    [selection],
  );
  const columnCount = columns.length + (selection ? 1 : 0);
  const before = items[0]?.start ?? 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1]!.end : 0;

  return (
    <div
      ref={scroller}
      data-testid="list-table"
      data-tour={props['data-tour']}
      className={cn('min-h-0 flex-1 overflow-auto', props.className)}
    >
      <table className="w-full border-separate border-spacing-0 text-[12px]">
        <thead className="sticky top-0 z-10 bg-surface text-[11px] uppercase tracking-wide text-muted">
          <tr className="h-9">
            {selection && (
              <th scope="col" className="w-9 border-b border-border px-3">
                <HeaderCheckbox
                  state={pageCheck}
                  onToggle={() => selection.onChange(togglePage(pageKeys(), selection.selected))}
                />
              </th>
            )}
            {columns.map((column) =>
              column.sortField ? (
                <SortHeader key={column.id} column={column as ListColumn<unknown>} sort={sort} onSort={onSort} />
              ) : (
                <th key={column.id} scope="col" className={cn('px-3 text-left font-medium', column.className)}>
                  {column.header}
                </th>
              ),
            )}
          </tr>
        </thead>
        {before > 0 && (
          <tbody aria-hidden>
            <tr style={{ height: before }} />
          </tbody>
        )}
        {items.map((item) => {
          const row = rows[start + item.index]!;
          const key = rowKey(row);
          return (
            <ListRow
              key={key}
              row={row}
              rowKey={key}
              index={item.index}
              columns={columns}
              columnCount={columnCount}
              selected={selection ? selection.selected.has(key) : undefined}
              onToggle={onToggle}
              isExpanded={expanded?.has(key) ?? false}
              renderDetail={renderDetail}
              onRowClick={onRowClick}
              testId={props.rowTestId}
              title={props.rowTitle?.(row)}
              measure={renderDetail && expanded?.has(key) ? virtualizer.measureElement : undefined}
            />
          );
        })}
        {after > 0 && (
          <tbody aria-hidden>
            <tr style={{ height: after }} />
          </tbody>
        )}
      </table>
    </div>
  );
}
