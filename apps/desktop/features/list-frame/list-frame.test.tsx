import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useMemo, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { KeyedRows, namespacedKey } from '@/stores/cluster/keyed-rows';
import {
  compareText,
  directed,
  ListFooter,
  ListTable,
  ListToolbar,
  namespaceScope,
  searchMatcher,
  SelectionBar,
  useListFrame,
  type ListColumn,
  type PipelineSpec,
  type SpecInputs,
} from './index';

interface Row {
  name: string;
  namespace: string;
  status: string;
  restarts: number;
}

type Field = 'name' | 'restarts';

const columns: ListColumn<Row>[] = [
  { id: 'name', header: 'Name', sortField: 'name', cell: (r) => r.name },
  { id: 'namespace', header: 'Namespace', cell: (r) => r.namespace },
  { id: 'restarts', header: 'Restarts', sortField: 'restarts', cell: (r) => r.restarts },
];

function useDemoSpec(namespace: string, { search, statusFilter, sort }: SpecInputs<Field>): PipelineSpec<Row> {
  return useMemo(() => {
    const inScope = namespaceScope(namespace);
    const byField =
      sort.field === 'restarts'
        ? (a: Row, b: Row) => a.restarts - b.restarts
        : (a: Row, b: Row) => compareText(a.name, b.name);
    return {
      keyOf: namespacedKey,
      namespaceOf: (r) => r.namespace,
      inBase: (r) => inScope(r.namespace),
      pills: [{ id: 'all' }, { id: 'failing', matches: (r) => r.status !== 'Running' }],
      statusFilter,
      passes: searchMatcher<Row>(search, (r) => [r.name]),
      compare: directed(byField, sort.direction),
    };
  }, [namespace, search, statusFilter, sort]);
}

function Demo({
  rows,
  namespace = 'all',
  onOpen,
}: {
  rows: KeyedRows<Row>;
  namespace?: string;
  onOpen?: (r: Row) => void;
}) {
  const frame = useListFrame<Row, Field>({
    rows,
    defaultPageSize: 50,
    initialSort: 'name',
    scopeKey: namespace,
    useSpec: (inputs) => useDemoSpec(namespace, inputs),
  });
  const { view, window } = frame;
  // Held between list changes, as the screens hold it.
  const selection = useMemo(
    () => ({ selected: frame.selected, onChange: frame.setSelected }),
    [frame.selected, frame.setSelected],
  );
  return (
    <div>
      <ListToolbar
        search={frame.search}
        onSearch={frame.setSearch}
        placeholder="Filter rows"
        pills={[
          { id: 'all', label: 'All', count: view.pillCounts.all ?? 0 },
          { id: 'failing', label: 'Failing', count: view.pillCounts.failing ?? 0, marker: 'warning' },
        ]}
        activePill={frame.statusFilter}
        onPill={frame.setStatusFilter}
        itemCount={view.rows.length}
        onRefresh={() => {}}
        refreshing={false}
      />
      <SelectionBar count={frame.selected.size} noun="row" plural="rows" onClear={() => frame.setSelected(new Set())} />
      <ListTable
        rows={view.rows}
        version={view.version}
        start={window.start}
        end={window.end}
        rowKey={namespacedKey}
        columns={columns}
        sort={frame.sort}
        onSort={(f) => frame.toggleSort(f as Field)}
        selection={selection}
        onRowClick={onOpen}
      />
      <ListFooter
        count={view.rows.length}
        window={window}
        pageSize={frame.pageSize}
        scope={[`namespace: ${namespace}`]}
        onPageSize={frame.setPageSize}
        onPage={frame.setPage}
      />
    </div>
  );
}

const make = (n: number, namespaces = 1) =>
  KeyedRows.of(
    Array.from({ length: n }, (_, i) => ({
      name: `pod-${String(i).padStart(6, '0')}`,
      namespace: `ns${i % namespaces}`,
      status: i % 4 === 0 ? 'Error' : 'Running',
      restarts: i % 13,
    })),
    namespacedKey,
  );

const shownNames = () => screen.queryAllByTestId('list-row').map((r) => within(r).getAllByRole('cell')[1]!.textContent);
const footer = () => screen.getByTestId('list-footer-scope').textContent;
const headerState = () => screen.getByTestId('select-page').getAttribute('data-state');

// jsdom lays nothing out: give the scroller a viewport and every row a height.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'list-table' ? 400 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
});
afterEach(cleanup);

describe('list frame', () => {
  it('pages, with the range and page controls, and "All" on one page', () => {
    render(<Demo rows={make(120)} />);
    expect(footer()).toContain('Showing 1–50 of 120 items');
    expect(screen.getByText('Page 1 of 3')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Previous page' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Last page' }));
    expect(footer()).toContain('Showing 101–120 of 120 items');
    expect(screen.getByRole('button', { name: 'Next page' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    expect(footer()).toContain('Showing 1–120 of 120 items');
    expect(screen.queryByText(/Page \d+ of/)).toBeNull();
  });

  it('sorts by a header, toggling the direction, also from the keyboard', () => {
    render(<Demo rows={make(30)} />);
    const restarts = screen.getByRole('columnheader', { name: /Restarts/ });
    expect(restarts.getAttribute('aria-sort')).toBe('none');
    fireEvent.click(restarts);
    expect(restarts.getAttribute('aria-sort')).toBe('ascending');
    expect(shownNames()[0]).toBe('pod-000000');
    fireEvent.keyDown(restarts, { key: 'Enter' });
    expect(restarts.getAttribute('aria-sort')).toBe('descending');
    // restarts 12 first: i = 12, then 25.
    expect(shownNames().slice(0, 2)).toEqual(['pod-000012', 'pod-000025']);
    const name = screen.getByRole('columnheader', { name: 'Name' });
    fireEvent.keyDown(name, { key: ' ' });
    expect(name.getAttribute('aria-sort')).toBe('ascending');
    expect(restarts.getAttribute('aria-sort')).toBe('none');
  });

  it('counts pills over the scope, filters by a pill and by the search, and returns to page 1', async () => {
    render(<Demo rows={make(200)} />);
    expect(screen.getByTestId('pill-failing').textContent).toBe('Failing50');
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(footer()).toContain('Showing 51–100');
    fireEvent.click(screen.getByTestId('pill-failing'));
    expect(footer()).toContain('Showing 1–50 of 50 items');
    await act(async () => {
      fireEvent.change(screen.getByTestId('list-search'), { target: { value: ' POD-00019 ' } });
    });
    // 190..199 that are failing: 192, 196.
    expect(shownNames()).toEqual(['pod-000192', 'pod-000196']);
    expect(screen.getByTestId('pill-failing').textContent).toBe('Failing50');
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
  });

  it('draws the header check again when a change brings an unselected row onto the page', () => {
    const first = make(60);
    const view = render(<Demo rows={first} />);
    fireEvent.click(screen.getByTestId('select-page'));
    expect(headerState()).toBe('all');
    // Sorted onto the full first page, whose range stays 1–50; the list changes in place.
    const { rows: next } = first.apply([
      { key: 'ns0/pod-000000a', row: { name: 'pod-000000a', namespace: 'ns0', status: 'Running', restarts: 0 } },
    ]);
    view.rerender(<Demo rows={next} />);
    expect(shownNames()).toContain('pod-000000a');
    expect(headerState()).toBe('some');
  });

  it('keeps a selection across pages and draws page 2 as partly selected', () => {
    const open = vi.fn();
    render(<Demo rows={make(120)} onOpen={open} />);
    expect(headerState()).toBe('none');
    // The bar's slot is there before anything is ticked, so ticking moves no row.
    const slot = screen.getByTestId('selection-slot');
    expect(slot.textContent).toBe('0 rows selected');
    fireEvent.click(screen.getByTestId('select-page'));
    expect(headerState()).toBe('all');
    expect(screen.getByTestId('selection-bar').textContent).toContain('50 rows selected');
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(headerState()).toBe('some');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select ns0/pod-000050' }));
    expect(screen.getByTestId('selection-bar').textContent).toContain('51 rows selected');
    expect(open).not.toHaveBeenCalled();
    // The header selects the rest of the page, then clears it again.
    fireEvent.click(screen.getByTestId('select-page'));
    expect(screen.getByTestId('selection-bar').textContent).toContain('100 rows selected');
    fireEvent.click(screen.getByTestId('select-page'));
    expect(screen.getByTestId('selection-bar').textContent).toContain('50 rows selected');
    fireEvent.click(screen.getByRole('button', { name: 'Previous page' }));
    expect(headerState()).toBe('all');
    fireEvent.click(screen.getByRole('button', { name: 'Clear selection' }));
    expect(screen.queryByTestId('selection-bar')).toBeNull();
    expect(screen.getByTestId('selection-slot')).toBe(slot);
  });

  it('opens a row on a click outside the selection cell', () => {
    const open = vi.fn();
    render(<Demo rows={make(3)} onOpen={open} />);
    fireEvent.click(screen.getByText('pod-000001'));
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ name: 'pod-000001' }));
  });

  it('returns to page 1 on a namespace change and keeps the selection', () => {
    const rows = make(300, 2);
    const { rerender } = render(<Demo rows={rows} />);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select ns1/pod-000001' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    rerender(<Demo rows={rows} namespace="ns1" />);
    expect(footer()).toContain('Showing 1–50 of 150 items');
    expect(screen.getByTestId('selection-bar').textContent).toContain('1 row selected');
  });

  it('draws the rows in view first and the rows a scroll needs a frame later', () => {
    vi.useFakeTimers();
    try {
      render(<Demo rows={make(100)} />);
      // 400 px of 40 px rows.
      expect(screen.getAllByTestId('list-row')).toHaveLength(10);
      act(() => vi.advanceTimersToNextFrame());
      expect(screen.getAllByTestId('list-row')).toHaveLength(18);
    } finally {
      vi.useRealTimers();
    }
  });

  it('draws only the rows in view of "All" on 150,000 rows, and follows a change', () => {
    let rows = make(150_000);
    const { rerender } = render(<Demo rows={rows} />);
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    expect(footer()).toContain('Showing 1–150000 of 150000 items');
    const drawn = screen.getAllByTestId('list-row');
    expect(drawn.length).toBeGreaterThan(5);
    expect(drawn.length).toBeLessThan(40);
    rows = rows.apply([{ key: 'ns0/pod-000000', row: undefined }]).rows;
    rerender(<Demo rows={rows} />);
    expect(footer()).toContain('Showing 1–149999 of 149999 items');
    expect(shownNames()[0]).toBe('pod-000001');
    expect(screen.getAllByTestId('list-row').length).toBeLessThan(40);
  });
});

describe('list table at a width', () => {
  const fitted: ListColumn<Row>[] = [
    { id: 'name', header: 'Name', minWidth: 100, cell: (r) => r.name },
    { id: 'namespace', header: 'Namespace', priority: 2, width: 80, cell: (r) => r.namespace },
    { id: 'status', header: 'Status', width: 60, cell: (r) => r.status },
    { id: 'restarts', header: 'Restarts', priority: 1, width: 40, cell: (r) => r.restarts },
  ];
  // Each column's least width with the cells' padding (24 px).
  const all = 100 + 80 + 60 + 40 + 4 * 24;

  function FittedTable() {
    const rows = useMemo(() => make(3).toArray(), []);
    return (
      <ListTable
        rows={rows}
        start={0}
        end={rows.length}
        rowKey={namespacedKey}
        columns={fitted}
        sort={{ field: 'name', direction: 'asc' }}
        onSort={() => {}}
      />
    );
  }

  const widthOf = (width: number) =>
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'list-table' ? width : 0;
    });
  const headers = () => screen.getAllByRole('columnheader').map((h) => h.textContent);

  it.each([
    { width: all, shown: ['Name', 'Namespace', 'Status', 'Restarts'] },
    { width: all - 1, shown: ['Name', 'Status', 'Restarts'] },
    { width: all - 80 - 24 - 1, shown: ['Name', 'Status'] },
  ])('shows $shown at $width px, the rest giving way by priority', ({ width, shown }) => {
    widthOf(width);
    render(<FittedTable />);
    expect(headers()).toEqual(shown);
    // The cells of a row follow the headers.
    expect(within(screen.getAllByTestId('list-row')[0]!).getAllByRole('cell')).toHaveLength(shown.length);
  });

  it('bounds each cell by its width, and gives a cut value its full text on hover', () => {
    widthOf(all);
    render(<FittedTable />);
    const status = screen.getAllByTestId('list-row')[0]!.querySelector<HTMLElement>('[data-cell="status"]')!;
    expect(status.style.maxWidth).toBe('60px');
    vi.spyOn(status, 'scrollWidth', 'get').mockReturnValue(90);
    fireEvent.mouseOver(status);
    expect(status.title).toBe(status.textContent);
    vi.spyOn(status, 'scrollWidth', 'get').mockReturnValue(0);
    fireEvent.mouseOver(status);
    expect(status.hasAttribute('title')).toBe(false);
  });
});

describe('list table from the keyboard', () => {
  const menuColumns: ListColumn<Row>[] = [
    ...columns,
    {
      id: 'actions',
      header: 'Actions',
      ownsClicks: true,
      cell: (r) => (
        <button type="button" data-row-menu aria-label={`Actions for ${r.name}`} onClick={() => menuOpened(r.name)} />
      ),
    },
  ];
  const menuOpened = vi.fn();

  function KeyboardTable({ onOpen }: { onOpen: (r: Row) => void }) {
    const rows = useMemo(() => make(8).toArray(), []);
    const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
    const selection = useMemo(() => ({ selected, onChange: setSelected }), [selected]);
    return (
      <ListTable
        rows={rows}
        start={0}
        end={rows.length}
        rowKey={namespacedKey}
        columns={menuColumns}
        sort={{ field: 'name', direction: 'asc' }}
        onSort={() => {}}
        selection={selection}
        onRowClick={onOpen}
      />
    );
  }

  const rowOf = (name: string) => screen.getByRole('row', { name: new RegExp(name) });
  const focused = () => document.activeElement as HTMLElement;

  it('is one tab stop: only the first row is tabbable, not the controls in rows or headers', async () => {
    render(<KeyboardTable onOpen={() => {}} />);
    // Rows drawn after the first pass lose their controls' tab stops as they come.
    await act(async () => {});
    const table = screen.getByRole('grid');
    const tabbable = [...table.querySelectorAll<HTMLElement>('button, input, th, tr')].filter((el) =>
      el.matches('button, input') ? el.tabIndex >= 0 : el.getAttribute('tabindex') === '0',
    );
    expect(tabbable).toEqual([rowOf('pod-000000')]);
  });

  it('moves between rows, opens with Enter, selects with Space and opens the menu with Shift+F10', () => {
    const onOpen = vi.fn();
    render(<KeyboardTable onOpen={onOpen} />);
    act(() => rowOf('pod-000000').focus());
    fireEvent.keyDown(focused(), { key: 'ArrowDown' });
    expect(focused()).toBe(rowOf('pod-000001'));
    expect(focused().tabIndex).toBe(0);
    expect(rowOf('pod-000000').tabIndex).toBe(-1);
    fireEvent.keyDown(focused(), { key: 'End' });
    expect(focused()).toBe(rowOf('pod-000007'));
    fireEvent.keyDown(focused(), { key: 'Home' });
    expect(focused()).toBe(rowOf('pod-000000'));

    fireEvent.keyDown(focused(), { key: 'Enter' });
    expect(onOpen).toHaveBeenCalledWith(expect.objectContaining({ name: 'pod-000000' }));
    fireEvent.keyDown(focused(), { key: ' ' });
    expect(rowOf('pod-000000').getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(focused(), { key: 'F10', shiftKey: true });
    expect(menuOpened).toHaveBeenCalledWith('pod-000000');
  });

  it('walks across a row and up into the headers, and Escape goes back to the row', () => {
    render(<KeyboardTable onOpen={() => {}} />);
    const first = rowOf('pod-000000');
    act(() => first.focus());
    fireEvent.keyDown(focused(), { key: 'ArrowRight' });
    expect(focused()).toBe(within(first).getByRole('checkbox'));
    fireEvent.keyDown(focused(), { key: 'ArrowRight' });
    expect(focused()).toBe(within(first).getByRole('button', { name: 'Actions for pod-000000' }));
    fireEvent.keyDown(focused(), { key: 'Escape' });
    expect(focused()).toBe(first);
    fireEvent.keyDown(focused(), { key: 'ArrowUp' });
    expect(focused()).toBe(screen.getByTestId('select-page'));
    fireEvent.keyDown(focused(), { key: 'ArrowRight' });
    expect(focused()).toBe(screen.getByRole('columnheader', { name: 'Name' }));
    fireEvent.keyDown(focused(), { key: 'ArrowDown' });
    expect(focused()).toBe(first);
  });
});
