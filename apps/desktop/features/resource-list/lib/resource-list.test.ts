import { describe, expect, it } from 'vitest';
import { ListPipeline } from '@/features/list-frame';
import { KeyedRows, kindedKey } from '@/stores/cluster/keyed-rows';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import { describeCommand, getCommand } from './commands';
import { resourceEmptyState } from './resource-empty-state';
import {
  allCountKey,
  resourcePipelineSpec,
  SCOPED_COUNT,
  type ResourceFilter,
  type ResourceRowAccess,
  type ResourceScope,
} from './resource-list-spec';

interface Row {
  kind: string;
  name: string;
  namespace?: string;
  rules: number;
  created: string;
}

const row = (kind: string, name: string, namespace: string | undefined, rules = 0, created = ''): Row => ({
  kind,
  name,
  namespace,
  rules,
  created,
});

const rows = KeyedRows.of(
  [
    row('Role', 'reader', 'shop', 10, '2026-01-03'),
    row('Role', 'writer', 'ops', 2, '2026-01-01'),
    row('ClusterRole', 'admin', undefined, 2, '2026-01-02'),
    row('RoleBinding', 'read-bind', 'Shop', 0, '2026-01-04'),
  ],
  kindedKey,
);

const access: ResourceRowAccess<Row> = {
  getKey: kindedKey,
  getName: (r) => r.name,
  getNamespace: (r) => r.namespace ?? '',
  getStatus: (r) => ({ label: r.kind.includes('Binding') ? 'Binding' : 'Role', variant: 'muted' }),
  getCreationTimestamp: (r) => r.created,
  searchFields: (r) => [r.name, r.kind, r.rules],
  sortValues: { rules: (r) => r.rules, kind: (r) => r.kind },
};

const filters: ResourceFilter<Row>[] = [
  { id: 'all', label: 'All' },
  { id: 'Role', label: 'Role', matches: (r) => r.kind === 'Role' },
  { id: 'ClusterRole', label: 'ClusterRole', matches: (r) => r.kind === 'ClusterRole' },
];

const scope = (over: Partial<ResourceScope> = {}): ResourceScope => ({
  namespace: 'all',
  clusterScoped: false,
  includeClusterScoped: false,
  filterCounts: 'scope',
  ...over,
});

function run(
  over: Partial<ResourceScope> = {},
  inputs: { search?: string; filter?: string; field?: string; direction?: 'asc' | 'desc' } = {},
) {
  const spec = resourcePipelineSpec(access, filters, scope(over), {
    search: inputs.search ?? '',
    filter: inputs.filter ?? 'all',
    sort: { field: inputs.field ?? 'name', direction: inputs.direction ?? 'asc' },
  });
  const view = new ListPipeline(spec).update(rows);
  return { ...view, names: view.rows.map((r) => r.name) };
}

describe('the resource list pipeline', () => {
  it.each([
    ['every namespace', {}, ['admin', 'read-bind', 'reader', 'writer']],
    ['one namespace, ignoring case', { namespace: 'shop' }, ['read-bind', 'reader']],
    [
      'cluster-scoped lists ignore the namespace',
      { namespace: 'ops', clusterScoped: true },
      ['admin', 'read-bind', 'reader', 'writer'],
    ],
    [
      'rows without a namespace stay with includeClusterScoped',
      { namespace: 'ops', includeClusterScoped: true },
      ['admin', 'writer'],
    ],
  ])('scopes rows: %s', (_, over, names) => {
    expect(run(over).names).toEqual(names);
  });

  it.each([
    ['numbers compare as numbers', 'rules', 'asc', ['read-bind', 'admin', 'writer', 'reader']],
    ['descending negates', 'rules', 'desc', ['reader', 'admin', 'writer', 'read-bind']],
    ['status by its label, ties by key', 'status', 'asc', ['read-bind', 'admin', 'writer', 'reader']],
    ['age by the creation time', 'age', 'asc', ['writer', 'admin', 'reader', 'read-bind']],
    ['a column without a sort value keeps the key order', 'ports', 'asc', ['admin', 'writer', 'reader', 'read-bind']],
  ])('sorts: %s', (_, field, direction, names) => {
    expect(run({}, { field, direction: direction as 'asc' | 'desc' }).names).toEqual(names);
  });

  it('counts pills over the namespace shown, or over every row when asked', () => {
    const scoped = run({ namespace: 'ops', includeClusterScoped: true });
    expect(scoped.pillCounts).toEqual({ all: 2, Role: 1, ClusterRole: 1 });
    expect(scoped.counts[SCOPED_COUNT]).toBe(1);
    const everywhere = run({ namespace: 'ops', includeClusterScoped: true, filterCounts: 'all' });
    expect(everywhere.counts[allCountKey('Role')]).toBe(2);
    expect(everywhere.counts[allCountKey('all')]).toBe(4);
  });

  it('filters by the pressed pill and searches the fields, numbers included', () => {
    expect(run({}, { filter: 'Role' }).names).toEqual(['reader', 'writer']);
    expect(run({}, { search: '  CLUSTER ' }).names).toEqual(['admin']);
    expect(run({}, { search: '10' }).names).toEqual(['reader']);
  });
});

describe('the resource empty state', () => {
  const base = {
    plural: 'services',
    namespace: 'all',
    search: '',
    filter: 'all',
    scoped: 0,
    loaded: 0,
    namespaceCounts: new Map<string, number>(),
    kubectl: { context: 'dev' },
    codeCommand: (at: KubectlTarget, ns: string) => getCommand(at, 'services', ns),
  };

  it.each([
    [
      'an empty cluster',
      {},
      {
        title: 'No services found',
        description: 'No services are present in the connected cluster.',
        scopeBadge: 'Namespace: all',
        codeSnippet: 'kubectl --context dev get services -n default',
        action: { label: 'Reload services', id: 'reload' },
        secondaryAction: undefined,
      },
    ],
    [
      'a pressed pill in a namespace',
      { namespace: 'shop', filter: 'NodePort', scoped: 3, loaded: 5 },
      {
        variant: 'search',
        title: 'No services match filter "NodePort"',
        description: '0 of 3 services in namespace "shop" match your active search or filter criteria.',
        scopeBadge: 'Filter: NodePort',
        codeSnippet: undefined,
        action: { label: 'Clear Filters', id: 'clear-filters' },
        secondaryAction: { label: 'Search All Namespaces', id: 'search-all-namespaces' },
      },
    ],
    [
      'a search',
      { search: 'web', scoped: 4, loaded: 4 },
      { title: 'No services match filter "web"', scopeBadge: 'Query: "web"' },
    ],
    [
      'an empty namespace',
      {
        namespace: 'shop',
        loaded: 7,
        namespaceCounts: new Map([
          ['a', 1],
          ['b', 5],
          ['c', 2],
          ['d', 3],
          ['e', 4],
        ]),
      },
      {
        title: 'No services in "shop"',
        description: 'Namespace "shop" currently holds zero services. 7 services are active in other namespaces.',
        codeSnippet: 'kubectl --context dev get services -n shop',
        suggestions: [
          { namespace: 'b', count: 5 },
          { namespace: 'e', count: 4 },
          { namespace: 'd', count: 3 },
          { namespace: 'c', count: 2 },
        ],
        action: { label: 'View All Namespaces (7)', id: 'view-all-namespaces' },
        secondaryAction: { label: 'Reload services', id: 'reload' },
      },
    ],
  ])('%s', (_, over, expected) => {
    expect(resourceEmptyState({ ...base, ...over })).toMatchObject(expected);
  });

  it('uses the list description for an empty cluster', () => {
    expect(resourceEmptyState({ ...base, emptyDescription: 'Nothing routes here.' }).description).toBe(
      'Nothing routes here.',
    );
  });
});

describe('copied commands', () => {
  const at = { context: 'dev' };
  it.each([
    ['a plain name', 'role', 'reader', 'shop', 'kubectl --context dev describe role reader -n shop'],
    [
      'no namespace option for cluster objects',
      'clusterrole',
      'admin',
      undefined,
      'kubectl --context dev describe clusterrole admin',
    ],
    [
      'a name with a command separator',
      'role',
      'a;rm -rf ~',
      'shop',
      "kubectl --context dev describe role 'a;rm -rf ~' -n shop",
    ],
    [
      'a name with a command substitution',
      'clusterrole',
      'x$(id)',
      undefined,
      "kubectl --context dev describe clusterrole 'x$(id)'",
    ],
    ['a namespace with a quote', 'service', 'web', "it's", "kubectl --context dev describe service web -n 'it'\\''s'"],
  ])('quotes every value: %s', (_, kind, name, namespace, expected) => {
    expect(describeCommand(at, kind, name, namespace)).toBe(expected);
  });

  it('quotes the namespace of a get command', () => {
    expect(getCommand(at, 'configmaps', '$(reboot)')).toBe("kubectl --context dev get configmaps -n '$(reboot)'");
  });
});
