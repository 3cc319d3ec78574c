import { describe, expect, it } from 'vitest';
import { ListPipeline } from '@/features/list-frame';
import type { PodSummary } from '@/lib/engine-api';
import { KeyedRows, namespacedKey } from '@/stores/cluster/keyed-rows';
import { podCommands, containerLogsCommand } from './pod-commands';
import { podsEmptyState, type PodsEmptyInputs } from './pods-empty-state';
import { nodeMatches, podPipelineSpec, type PodFilters } from './pods-pipeline';

const pod = (over: Partial<PodSummary> & { name: string }): PodSummary => ({
  namespace: 'shop',
  status: 'Running',
  ready: '1/1',
  restarts: 0,
  age: '1m',
  nodeName: 'worker-1',
  containers: null,
  ...over,
});

describe('nodeMatches', () => {
  it.each([
    ['worker-1', 'worker-1', true],
    ['worker-1.example.internal', 'worker-1', true],
    ['worker-1', ' Worker-1.example.internal ', true],
    ['worker-10', 'worker-1', false],
    ['worker-1', 'worker-10', false],
    ['', 'worker-1', false],
    [undefined, 'worker-1', false],
  ])('%j on filter %j is %s', (nodeName, filter, expected) => {
    expect(nodeMatches(nodeName, filter)).toBe(expected);
  });
});

const filters = (over: Partial<PodFilters> = {}): PodFilters => ({
  namespace: 'all',
  node: null,
  label: null,
  search: '',
  statusFilter: 'all',
  sort: { field: 'name', direction: 'asc' },
  ...over,
});

const fixture = [
  pod({ name: 'a-ok', ip: '10.0.0.1' }),
  pod({ name: 'b-crash', status: 'CrashLoopBackOff', ready: '0/1', nodeName: 'worker-1.example.internal' }),
  pod({ name: 'c-err', status: 'Unknown', ready: '0/1', nodeName: 'worker-10', labels: { app: 'web', tier: 'x' } }),
  pod({ name: 'd pending', namespace: 'Ops', status: 'Pending', ready: '0/1', nodeName: '' }),
  pod({ name: 'e-oom', status: 'OOMKilled', ready: '0/1', labels: { app: 'web' } }),
];

const shown = (f: PodFilters) =>
  new ListPipeline(podPipelineSpec(f)).update(KeyedRows.of(fixture, namespacedKey)).rows.map((p) => p.name);

describe('the Pods pipeline', () => {
  it.each<[string, Partial<PodFilters>, string[]]>([
    ['node filter both ways, not worker-10', { node: 'worker-1' }, ['a-ok', 'b-crash', 'e-oom']],
    ['label filter', { label: 'app=web, tier' }, ['c-err']],
    ['namespace ignoring case', { namespace: 'ops' }, ['d pending']],
    ['search over the IP', { search: '10.0.0' }, ['a-ok']],
    ['a trailing blank is looked for', { search: 'd ' }, ['d pending']],
    ['search is lowered', { search: 'CRASH' }, ['b-crash']],
    ['failing, critical first, by name', { statusFilter: 'failing' }, ['b-crash', 'e-oom', 'c-err']],
    [
      'failing by name descending keeps critical first',
      { statusFilter: 'failing', sort: { field: 'name', direction: 'desc' } },
      ['e-oom', 'b-crash', 'c-err'],
    ],
    [
      'sort by node, missing as empty',
      { sort: { field: 'node', direction: 'asc' } },
      ['d pending', 'a-ok', 'e-oom', 'b-crash', 'c-err'],
    ],
  ])('%s', (_, over, expected) => {
    expect(shown(filters(over))).toEqual(expected);
  });

  it('counts the pills over namespace, node and label, not the search', () => {
    const view = new ListPipeline(podPipelineSpec(filters({ node: 'worker-1', search: 'zzz' }))).update(
      KeyedRows.of(fixture, namespacedKey),
    );
    expect(view.pillCounts).toEqual({ all: 3, running: 1, pending: 0, failing: 2 });
    expect(view.counts.footerBase).toBe(3);
  });
});

describe('copied kubectl commands', () => {
  it('quotes names that a shell would split or run', () => {
    const at = { context: 'dev' };
    const evil = pod({
      name: "x'; rm -rf ~; '",
      namespace: '$(id)',
      containers: [
        { name: 'c', image: 'i', ready: true, restartCount: 0, state: 'Running', ports: [{ containerPort: 9090 }] },
      ],
    });
    expect(Object.fromEntries(podCommands(at, evil))).toEqual({
      'Logs (Follow)': "kubectl --context dev logs 'x'\\''; rm -rf ~; '\\''' -n '$(id)' -f",
      'Interactive Shell': "kubectl --context dev exec -it 'x'\\''; rm -rf ~; '\\''' -n '$(id)' -- /bin/sh",
      'Describe Pod': "kubectl --context dev describe pod 'x'\\''; rm -rf ~; '\\''' -n '$(id)'",
      'Port Forward': "kubectl --context dev port-forward 'pod/x'\\''; rm -rf ~; '\\''' 9090:9090 -n '$(id)'",
      'Delete Pod': "kubectl --context dev delete pod 'x'\\''; rm -rf ~; '\\''' -n '$(id)'",
    });
    expect(containerLogsCommand(at, pod({ name: 'web-1' }), 'side car')).toBe(
      "kubectl --context dev logs web-1 -c 'side car' -n shop -f",
    );
    expect(podCommands(at, pod({ name: 'web-1' }))[3]![1]).toBe(
      'kubectl --context dev port-forward pod/web-1 8080:8080 -n shop',
    );
  });
});

describe('podsEmptyState', () => {
  const base: PodsEmptyInputs = {
    namespace: 'shop',
    node: null,
    label: null,
    labelSource: null,
    search: '',
    statusFilter: 'all',
    inNamespace: 0,
    loaded: 7,
    storeTotal: 9,
    resourceWord: 'pods',
    kubectl: { context: 'dev', kubeconfig: '/home/u/lab b.yaml' },
    namespaceCounts: new Map([
      ['a', 1],
      ['b', 5],
      ['c', 3],
      ['d', 2],
      ['e', 4],
    ]),
  };
  it.each<[string, Partial<PodsEmptyInputs>, Record<string, unknown>]>([
    [
      'an empty namespace',
      {},
      {
        variant: 'empty',
        title: 'No pods scheduled in "shop"',
        description: 'Namespace "shop" currently holds zero active workloads. 7 pods are active in other namespaces.',
        scopeBadge: 'Namespace: shop',
        codeSnippet:
          "kubectl --context dev --kubeconfig '/home/u/lab b.yaml' run demo-app --image=nginx --namespace=shop",
        suggestions: [
          { namespace: 'b', count: 5 },
          { namespace: 'e', count: 4 },
          { namespace: 'c', count: 3 },
          { namespace: 'd', count: 2 },
        ],
        action: { label: 'View All Namespaces (7)', id: 'view-all-namespaces' },
        secondaryAction: { label: 'Search All Namespaces', id: 'search-all-namespaces' },
      },
    ],
    [
      'an empty namespace of an identity that may list no other',
      { othersUnseen: true, loaded: 0, namespaceCounts: new Map() },
      { description: 'Namespace "shop" currently holds zero active workloads.' },
    ],
    [
      'no pods in any namespace',
      { namespace: 'all', inNamespace: 0, loaded: 0, namespaceCounts: new Map() },
      {
        variant: 'empty',
        title: 'No pods scheduled in any namespace',
        description: 'The cluster currently holds zero pods.',
        suggestions: [],
        action: { label: 'Reload Pods', id: 'reload' },
        secondaryAction: undefined,
      },
    ],
    [
      'no failing pods',
      { statusFilter: 'failing', namespace: 'all', inNamespace: 7 },
      {
        variant: 'healthy',
        title: 'All Workloads Healthy',
        description:
          'All 7 workloads in all cluster namespaces are healthy with ready containers and zero active failures.',
        scopeBadge: 'Status: failing',
        codeSnippet: undefined,
        action: { label: 'View All Workloads', id: 'view-all-workloads' },
        secondaryAction: undefined,
      },
    ],
    [
      'a node filter in all namespaces',
      { node: 'w1', namespace: 'all' },
      {
        title: 'No pods running on node "w1"',
        scopeBadge: 'Node: w1',
        action: { label: 'Clear Node Filter', id: 'clear-node' },
        secondaryAction: { label: 'Reload Pods', id: 'reload' },
      },
    ],
    [
      'a node filter with nothing loaded',
      { node: 'w1', loaded: 0 },
      { secondaryAction: { label: 'Search All Namespaces (9)', id: 'search-all-namespaces' } },
    ],
    [
      'a deployment label filter',
      { label: 'app=web', labelSource: 'Deployment: web', inNamespace: 3 },
      {
        variant: 'search',
        title: 'No pods match Deployment: web',
        description: '0 of 3 pods in namespace "shop" match Deployment: web.',
        scopeBadge: 'Deployment: web',
        action: { label: 'Clear Deployment Filter', id: 'clear-label' },
      },
    ],
    [
      'a search',
      { search: 'zz', inNamespace: 3 },
      {
        title: 'No pods match filter "zz"',
        description: '0 of 3 pods in namespace "shop" match your active search or status criteria.',
        scopeBadge: 'Query: "zz"',
        action: { label: 'Clear Filters', id: 'clear-filters' },
      },
    ],
    [
      'a namespace that needs quoting in the snippet',
      { namespace: 'a b' },
      {
        codeSnippet:
          "kubectl --context dev --kubeconfig '/home/u/lab b.yaml' run demo-app --image=nginx '--namespace=a b'",
      },
    ],
  ])('%s', (_, over, expected) => {
    expect(podsEmptyState({ ...base, ...over })).toMatchObject(expected);
  });
});
