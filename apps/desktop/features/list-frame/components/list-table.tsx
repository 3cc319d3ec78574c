'use client';

// The one table of every list screen: sortable headers, a selection column
// whose header acts on the shown page, rows that open on click and expand
// into a detail row, and a virtualised body, so a page of 150,000 rows
// draws only what is in view. From the keyboard the table is one tab stop:
// the arrow keys move between rows (and across a row's controls), Enter
// opens a row, Space selects it, Shift+F10 or the menu key opens its menu.
// Columns that do not fit the table's width give way by their priority, and
// a value cut short shows its full text on hover.

import { useVirtualizer } from '@tanstack/react-virtual';
import { ArrowDown, ArrowUp, ArrowUpDown } from 'lucide-react';
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { Checkbox } from '@/components/ui/checkbox';
import { cn } from '@/lib/cn';
import type { SortDirection } from '../lib/list-pipeline';
import { fitColumns, type ColumnFit } from '../lib/column-fit';
import { headerCheck, toggleKey, togglePage } from '../lib/paging';
import { keepControlsOutOfTabOrder, rowControls, rowKeyAction } from '../lib/row-keys';

export interface ListColumn<T> {
  id: string;
  header: ReactNode;
  // The sort field this header selects, when it sorts.
  sortField?: string;
  className?: string;
  cell: (row: T) => ReactNode;
  // Clicks in this cell do not open the row.
  ownsClicks?: boolean;
  // Gives way when the table is too narrow, the highest number first; absent: always shown.
  priority?: number;
  // The most its content takes in px (longer values end in an ellipsis);
  // absent: the column shares the width the others leave, from `minWidth` up.
  width?: number;
  minWidth?: number;
  // Never cut: the cell holds controls, or a menu drawn inside it.
  keepWhole?: boolean;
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
  'aria-label'?: string;
}

const ROW_HEIGHT = 40;
// The selection column (w-9).
const SELECT_COLUMN_PX = 36;
const NO_FIT: ColumnFit = { hidden: new Set(), widths: new Map() };

// The content of a cell or header, bounded by its column's width.
function Bounded({
  id,
  fit,
  keepWhole,
  children,
}: {
  id: string;
  fit: ColumnFit;
  keepWhole?: boolean;
  children: ReactNode;
}) {
  const width = fit.widths.get(id);
  if (keepWhole || width === undefined) return <>{children}</>;
  return (
    <div data-cell={id} className="truncate" style={{ maxWidth: width }}>
      {children}
    </div>
  );
}

// The full text of a value cut short, on hover.
function titleWhenCut(e: MouseEvent<HTMLElement>) {
  const cell = (e.target as HTMLElement).closest<HTMLElement>('[data-cell]');
  if (!cell) return;
  if (cell.scrollWidth > cell.clientWidth) cell.title = cell.textContent?.trim() ?? '';
  else cell.removeAttribute('title');
}

// The table's width as laid out; 0 until it is.
function useWidth(element: { current: HTMLElement | null }): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [element]);
  return width;
}
const NAV_ROW = 'tr[data-nav-index]';
const indexKey = (i: number) => i;

const ariaSort = (active: boolean, direction: SortDirection) =>
  !active ? 'none' : direction === 'asc' ? 'ascending' : 'descending';

function SortHeader({
  column,
  sort,
  onSort,
  tabbable,
  fit,
}: {
  column: ListColumn<unknown>;
  sort: { field: string; direction: SortDirection };
  onSort: (field: string) => void;
  // Out of the tab order while rows hold the table's tab stop.
  tabbable: boolean;
  fit: ColumnFit;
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
      tabIndex={tabbable ? 0 : -1}
      onClick={() => onSort(field)}
      onKeyDown={onKeyDown}
      className={cn('cursor-pointer select-none px-3 text-left font-medium hover:text-foreground', column.className)}
    >
      <Bounded id={column.id} fit={fit}>
        {/* A long header ends in an ellipsis before its sort mark. */}
        <span className="flex min-w-0 items-center gap-1">
          <span className="truncate">{column.header}</span>
          <Icon aria-hidden className={cn('size-3 shrink-0', active ? 'text-accent' : 'opacity-40')} />
        </span>
      </Bounded>
    </th>
  );
}

function HeaderCheckbox({
  state,
  onToggle,
  tabbable,
}: {
  state: 'all' | 'some' | 'none';
  onToggle: () => void;
  tabbable: boolean;
}) {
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
      tabIndex={tabbable ? 0 : -1}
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
  // The table's one tab stop.
  tabStop: boolean;
  fit: ColumnFit;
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
  tabStop,
  fit,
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
        data-nav-index={index}
        tabIndex={tabStop ? 0 : -1}
        title={title}
        aria-selected={selected}
        onClick={open}
        className={cn(
          'focus-row h-10 [&>td]:border-b [&>td]:border-border-subtle',
          onRowClick && 'cursor-pointer',
          selected ? 'bg-accent/10 hover:bg-accent/15' : 'hover:bg-surface-hover',
        )}
      >
        {onToggle && (
          <td className="w-9 px-3" data-owns-clicks>
            <Checkbox
              aria-label={`Select ${key}`}
              tabIndex={-1}
              checked={selected ?? false}
              onChange={() => onToggle(key)}
            />
          </td>
        )}
        {columns.map((column) => (
          <td
            key={column.id}
            data-owns-clicks={column.ownsClicks ? '' : undefined}
            className={cn('px-3 align-middle', column.className)}
          >
            <Bounded id={column.id} fit={fit} keepWhole={column.keepWhole}>
              {column.cell(row)}
            </Bounded>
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
  const { rows, version, start, end, rowKey, sort, onSort, selection, expanded, renderDetail, onRowClick } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const tableWidth = useWidth(scroller);
  const selectable = selection !== undefined;
  const fit = useMemo(
    () => (tableWidth > 0 ? fitColumns(props.columns, tableWidth - (selectable ? SELECT_COLUMN_PX : 0)) : NO_FIT),
    [props.columns, tableWidth, selectable],
  );
  const columns = useMemo(
    () => (fit.hidden.size === 0 ? props.columns : props.columns.filter((c) => !fit.hidden.has(c.id))),
    [props.columns, fit],
  );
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

  // The row that holds the tab stop; the first drawn row while it is not drawn.
  const [activeKey, setActiveKey] = useState<string | null>(null);
  const pendingFocus = useRef<number | null>(null);
  const rowAt = (index: number) => scroller.current?.querySelector<HTMLElement>(`tr[data-nav-index="${index}"]`);
  const focusElement = (el: HTMLElement) => {
    el.focus({ preventScroll: true });
    el.scrollIntoView?.({ block: 'nearest' });
  };
  const focusRow = (index: number) => {
    if (count === 0) return;
    const i = Math.min(Math.max(index, 0), count - 1);
    setActiveKey(rowKey(rows[start + i]!));
    const el = rowAt(i);
    if (el) focusElement(el);
    else {
      pendingFocus.current = i;
      virtualizer.scrollToIndex(i, { align: 'auto' });
    }
  };
  // A row moved to from out of view takes the focus once it is drawn.
  useLayoutEffect(() => {
    if (pendingFocus.current === null) return;
    const el = rowAt(pendingFocus.current);
    if (!el) return;
    pendingFocus.current = null;
    focusElement(el);
  });
  const table = useRef<HTMLTableElement>(null);
  useEffect(() => (table.current ? keepControlsOutOfTabOrder(table.current, NAV_ROW) : undefined), []);

  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    const row = (e.target as HTMLElement).closest<HTMLElement>(NAV_ROW);
    if (row?.dataset.rowKey) setActiveKey(row.dataset.rowKey);
  };
  const activeIndex = () => {
    for (let i = 0; i < count; i++) if (rowKey(rows[start + i]!) === activeKey) return i;
    return 0;
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    // An open menu and the detail rows keep their own keys.
    if (target.closest('[role="menu"]')) return;
    const headerRow = table.current?.querySelector('thead tr');
    const row = target.closest<HTMLElement>(NAV_ROW);
    const within = row ?? (target.closest('thead') ? headerRow : null);
    if (!within) return;
    const action = rowKeyAction(e, target === row);
    if (!action) return;
    const controls = rowControls(within);
    const across = (by: 1 | -1) => {
      const at = controls.findIndex((c) => c === target || c.contains(target));
      const next = target === row ? (by > 0 ? 0 : -1) : at + by;
      if (next >= 0 && next < controls.length) controls[next]!.focus();
      else if (next < 0 && row) row.focus();
    };
    if (!row) {
      if (action.kind === 'move' && action.by > 0) focusRow(activeIndex());
      else if (action.kind === 'across') across(action.by);
      else return;
      e.preventDefault();
      return;
    }
    const index = Number(row.dataset.navIndex);
    switch (action.kind) {
      case 'move':
        if (index === 0 && action.by === -1) {
          const first = headerRow && rowControls(headerRow)[0];
          if (first) first.focus();
        } else focusRow(index + action.by);
        break;
      case 'first':
        focusRow(0);
        break;
      case 'last':
        focusRow(count - 1);
        break;
      case 'open':
        if (!onRowClick) return;
        onRowClick(rows[start + index]!);
        break;
      case 'toggle':
        if (!onToggle) return;
        onToggle(rowKey(rows[start + index]!));
        break;
      case 'menu': {
        const menu = row.querySelector<HTMLElement>('[data-row-menu]');
        if (menu) menu.click();
        else {
          const actions = row.querySelector('[data-row-actions]');
          const first = actions && rowControls(actions)[0];
          if (!first) return;
          first.focus();
        }
        break;
      }
      case 'across':
        across(action.by);
        break;
      case 'row':
        row.focus();
        break;
    }
    e.preventDefault();
  };

  const activeKeyDrawn = activeKey !== null && items.some((item) => rowKey(rows[start + item.index]!) === activeKey);
  const before = items[0]?.start ?? 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1]!.end : 0;

  return (
    <div
      ref={scroller}
      data-testid="list-table"
      data-tour={props['data-tour']}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
      onMouseOver={titleWhenCut}
      className={cn('min-h-0 flex-1 overflow-auto', props.className)}
    >
      <table
        ref={table}
        role="grid"
        aria-label={props['aria-label']}
        aria-multiselectable={selection ? true : undefined}
        className="w-full border-separate border-spacing-0 text-[12px]"
      >
        <thead className="sticky top-0 z-10 bg-surface text-[11px] uppercase tracking-wide text-muted">
          <tr className="h-9">
            {selection && (
              <th scope="col" className="w-9 border-b border-border px-3">
                <HeaderCheckbox
                  tabbable={count === 0}
                  state={pageCheck}
                  onToggle={() => selection.onChange(togglePage(pageKeys(), selection.selected))}
                />
              </th>
            )}
            {columns.map((column) =>
              column.sortField ? (
                <SortHeader
                  key={column.id}
                  column={column as ListColumn<unknown>}
                  sort={sort}
                  onSort={onSort}
                  tabbable={count === 0}
                  fit={fit}
                />
              ) : (
                <th key={column.id} scope="col" className={cn('px-3 text-left font-medium', column.className)}>
                  <Bounded id={column.id} fit={fit} keepWhole={column.keepWhole}>
                    {column.header}
                  </Bounded>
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
        {items.map((item, drawn) => {
          const row = rows[start + item.index]!;
          const key = rowKey(row);
          const tabStop = activeKeyDrawn ? key === activeKey : drawn === 0;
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
              tabStop={tabStop}
              fit={fit}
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
