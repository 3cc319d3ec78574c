import { describe, expect, it } from 'vitest';
import { KeyedRows, namespacedKey, type RowChange } from '@/stores/cluster/keyed-rows';
import { compareText, directed, ListPipeline, namespaceScope, searchMatcher, type PipelineSpec } from './list-pipeline';

interface Row {
  name: string;
  namespace: string;
  status: string;
  restarts: number;
  labels?: Record<string, string>;
}

const row = (namespace: string, name: string, status = 'Running', restarts = 0): Row => ({
  name,
  namespace,
  status,
  restarts,
});

interface Inputs {
  namespace?: string;
  status?: string;
  search?: string;
  sort?: 'name' | 'restarts';
  direction?: 'asc' | 'desc';
}

function spec(inputs: Inputs = {}, counter?: { compares: number; tests: number }): PipelineSpec<Row> {
  const inScope = namespaceScope(inputs.namespace ?? 'all');
  const byField =
    inputs.sort === 'restarts'
      ? (a: Row, b: Row) => a.restarts - b.restarts
      : (a: Row, b: Row) => compareText(a.name, b.name);
  const compare = directed(byField, inputs.direction ?? 'asc');
  const search = searchMatcher<Row>(inputs.search ?? '', (r) => [r.name, r.namespace, r.labels]);
  const count = <A extends unknown[], R>(f: (...a: A) => R, field: 'compares' | 'tests') =>
    counter
      ? (...a: A) => {
          counter[field] += 1;
          return f(...a);
        }
      : f;
  return {
    keyOf: namespacedKey,
    namespaceOf: (r) => r.namespace,
    counts: { scoped: (r) => inScope(r.namespace) },
    inBase: count((r: Row) => inScope(r.namespace), 'tests'),
    pills: [{ id: 'all' }, { id: 'failing', matches: (r) => r.status !== 'Running' }],
    statusFilter: inputs.status ?? 'all',
    passes: search,
    compare: count(compare, 'compares'),
  };
}

const names = (rows: readonly Row[]) => rows.map((r) => `${r.namespace}/${r.name}`);

const fixture = [
  row('shop', 'web-b', 'Running', 3),
  row('shop', 'web-a', 'CrashLoopBackOff', 12),
  row('Ops', 'agent', 'Running', 1),
  row('ops', 'Web-c', 'Pending', 0),
  { ...row('kube-system', 'dns', 'Running', 0), labels: { app: 'web-dns' } },
];

describe('ListPipeline from a fresh list', () => {
  it.each<[string, Inputs, string[]]>([
    ['all rows sorted by name', {}, ['Ops/agent', 'kube-system/dns', 'shop/web-a', 'shop/web-b', 'ops/Web-c']],
    ['one namespace, ignoring case', { namespace: 'OPS' }, ['Ops/agent', 'ops/Web-c']],
    ['the failing pill', { status: 'failing' }, ['shop/web-a', 'ops/Web-c']],
    [
      'search trimmed and lowered, over a map field too',
      { search: ' WEB ' },
      ['kube-system/dns', 'shop/web-a', 'shop/web-b', 'ops/Web-c'],
    ],
    [
      'sort by restarts descending',
      { sort: 'restarts', direction: 'desc' },
      ['shop/web-a', 'shop/web-b', 'Ops/agent', 'kube-system/dns', 'ops/Web-c'],
    ],
  ])('%s', (_, inputs, expected) => {
    const view = new ListPipeline(spec(inputs)).update(KeyedRows.of(fixture, namespacedKey));
    expect(names(view.rows)).toEqual(expected);
  });

  it('counts namespaces over every row and pills over the scope, not the search', () => {
    const view = new ListPipeline(spec({ namespace: 'shop', search: 'zzz' })).update(
      KeyedRows.of(fixture, namespacedKey),
    );
    expect(Object.fromEntries(view.namespaceCounts)).toEqual({ shop: 2, Ops: 1, ops: 1, 'kube-system': 1 });
    expect(view.counts).toEqual({ scoped: 2 });
    expect(view.pillCounts).toEqual({ all: 2, failing: 1 });
    expect(view.rows).toEqual([]);
  });
});

// A small deterministic generator, so a failure repeats.
function random(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

describe('ListPipeline caught up by changes', () => {
  it.each<[string, Inputs]>([
    ['default inputs', {}],
    [
      'scoped, failing, searched, by restarts',
      { namespace: 'ns1', status: 'failing', search: '1', sort: 'restarts', direction: 'desc' },
    ],
  ])('matches a rebuild after every batch: %s', (_, inputs) => {
    const next = random(7);
    const pick = (n: number) => Math.floor(next() * n);
    const statuses = ['Running', 'Pending', 'Error'];
    const make = () => row(`ns${pick(3)}`, `pod-${pick(60)}`, statuses[pick(3)], pick(5));
    let rows = KeyedRows.of(Array.from({ length: 40 }, make), namespacedKey);
    const pipeline = new ListPipeline(spec(inputs));
    pipeline.update(rows);
    for (let batch = 0; batch < 30; batch++) {
      const changes: Array<RowChange<Row>> = Array.from({ length: 1 + pick(6) }, () => {
        const r = make();
        return { key: namespacedKey(r), row: next() < 0.3 ? undefined : r };
      });
      rows = rows.apply(changes).rows;
      const caughtUp = pipeline.update(rows);
      const fresh = new ListPipeline(spec(inputs)).update(KeyedRows.of([...rows], namespacedKey));
      expect(names(caughtUp.rows)).toEqual(names(fresh.rows));
      expect(caughtUp.pillCounts).toEqual(fresh.pillCounts);
      expect(caughtUp.counts).toEqual(fresh.counts);
      expect(Object.fromEntries(caughtUp.namespaceCounts)).toEqual(Object.fromEntries(fresh.namespaceCounts));
    }
  });

  it('rebuilds when the store loaded a fresh list', () => {
    const pipeline = new ListPipeline(spec());
    pipeline.update(KeyedRows.of(fixture, namespacedKey));
    const view = pipeline.update(KeyedRows.of([row('a', 'only')], namespacedKey));
    expect(names(view.rows)).toEqual(['a/only']);
    expect(view.pillCounts).toEqual({ all: 1, failing: 0 });
  });

  it('rebuilds when the last value seen is older than the change journal', () => {
    let rows = KeyedRows.of(fixture, namespacedKey);
    const pipeline = new ListPipeline(spec());
    pipeline.update(rows);
    for (let i = 0; i < 100; i++) rows = rows.apply([{ key: `x/p${i}`, row: row('x', `p${i}`) }]).rows;
    expect(rows.changedSince(0)).toBeUndefined();
    expect(pipeline.update(rows).rows).toHaveLength(fixture.length + 100);
  });

  it('a batch of 100 changes to 150,000 rows costs work in proportion to the batch', () => {
    const all = Array.from({ length: 150_000 }, (_, i) =>
      row(`ns${i % 50}`, `pod-${i}`, i % 7 ? 'Running' : 'Error', i % 11),
    );
    let rows = KeyedRows.of(all, namespacedKey);
    const counter = { compares: 0, tests: 0 };
    const pipeline = new ListPipeline(spec({ sort: 'restarts' }, counter));
    pipeline.update(rows);
    // A full build sorts: millions of comparisons.
    expect(counter.compares).toBeGreaterThan(1_000_000);

    counter.compares = 0;
    counter.tests = 0;
    const changes: Array<RowChange<Row>> = Array.from({ length: 100 }, (_, i) => {
      const r = row(`ns${(i * 1000) % 50}`, `pod-${i * 1000}`, 'Error', 99);
      return { key: namespacedKey(r), row: i % 10 === 0 ? undefined : r };
    });
    rows = rows.apply(changes).rows;
    const view = pipeline.update(rows);
    // Two binary searches of about 18 steps per changed row, and a few predicate calls.
    expect(counter.compares).toBeLessThan(100 * 2 * 20);
    expect(counter.tests).toBeLessThan(100 * 8);
    expect(view.rows).toHaveLength(150_000 - 10);
    expect(view.rows.at(-1)!.restarts).toBe(99);
  });
});
