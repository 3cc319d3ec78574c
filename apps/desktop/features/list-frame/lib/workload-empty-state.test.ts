import { describe, expect, it } from 'vitest';
import { workloadEmptyState, type WorkloadEmptyInputs, type WorkloadEmptyTexts } from './workload-empty-state';

const texts: WorkloadEmptyTexts = {
  plural: 'deployments',
  Plural: 'Deployments',
  calmFilters: ['degraded'],
  statusTexts: {
    degraded: {
      title: 'All Deployments Healthy',
      description: (n, scope) => `All ${n} deployments in ${scope} have satisfied their availability conditions.`,
    },
    paused: { title: 'No Paused Deployments' },
  },
  emptyCluster: { title: 'No Deployments Found', description: 'The cluster holds no deployments.' },
  criteria: 'rollout status',
  command: ['create', 'deployment', 'demo', '--image=nginx'],
};

const base: WorkloadEmptyInputs = {
  namespace: 'shop',
  search: '',
  statusFilter: 'all',
  scoped: 0,
  loaded: 6,
  namespaceCounts: new Map([
    ['a', 1],
    ['b', 4],
  ]),
  kubectl: { context: 'dev', kubeconfig: '/home/u/.lumavane/clusters/dev.yaml' },
};

describe('workloadEmptyState', () => {
  it.each<[string, Partial<WorkloadEmptyInputs>, Record<string, unknown>]>([
    [
      'an empty namespace',
      {},
      {
        variant: 'empty',
        title: 'No deployments in "shop"',
        description: 'Namespace "shop" currently holds zero deployments. 6 deployments are active in other namespaces.',
        scopeBadge: 'Namespace: shop',
        codeSnippet:
          'kubectl --context dev --kubeconfig /home/u/.lumavane/clusters/dev.yaml create deployment demo --image=nginx -n shop',
        suggestions: [
          { namespace: 'b', count: 4 },
          { namespace: 'a', count: 1 },
        ],
        action: { label: 'View All Namespaces (6)', id: 'view-all-namespaces' },
        secondaryAction: { label: 'Reload Deployments', id: 'reload' },
      },
    ],
    [
      'an empty namespace of an identity that may list no other',
      { othersUnseen: true, loaded: 0, namespaceCounts: new Map() },
      { description: 'Namespace "shop" currently holds zero deployments.' },
    ],
    [
      'an empty cluster',
      { namespace: 'all', loaded: 0 },
      {
        variant: 'empty',
        title: 'No Deployments Found',
        codeSnippet:
          'kubectl --context dev --kubeconfig /home/u/.lumavane/clusters/dev.yaml create deployment demo --image=nginx -n default',
        action: { label: 'Reload Deployments', id: 'reload' },
        secondaryAction: undefined,
      },
    ],
    [
      'a calm status filter',
      { statusFilter: 'degraded', scoped: 3 },
      {
        variant: 'healthy',
        title: 'All Deployments Healthy',
        description: 'All 3 deployments in namespace "shop" have satisfied their availability conditions.',
        scopeBadge: 'Status: degraded',
        codeSnippet: undefined,
        suggestions: [],
        action: { label: 'Clear Filters', id: 'clear-filters' },
        secondaryAction: { label: 'Search All Namespaces', id: 'search-all-namespaces' },
      },
    ],
    [
      'a status filter with its own title only',
      { namespace: 'all', statusFilter: 'paused', scoped: 5 },
      {
        variant: 'search',
        title: 'No Paused Deployments',
        description: '0 of 5 deployments in all namespaces match your active search or rollout status criteria.',
      },
    ],
    [
      'a search in all namespaces',
      { namespace: 'all', search: 'zz', scoped: 6 },
      {
        variant: 'search',
        title: 'No deployments match filter "zz"',
        description: '0 of 6 deployments in all namespaces match your active search or rollout status criteria.',
        scopeBadge: 'Query: "zz"',
        secondaryAction: undefined,
      },
    ],
  ])('%s', (_, over, expected) => {
    expect(workloadEmptyState(texts, { ...base, ...over })).toMatchObject(expected);
  });
});
