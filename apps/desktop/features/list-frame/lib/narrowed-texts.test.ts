import { describe, expect, it } from 'vitest';
import { podsEmptyState, type PodsEmptyInputs } from '@/features/workloads/lib/pods-empty-state';
import { narrowedScope, type NarrowedScope } from '@/stores/cluster/scope';
import { footerNamespace, narrowEmptyState } from './narrowed-texts';
import { workloadEmptyState } from './workload-empty-state';

const refusal =
  'failed to list namespaces: namespaces is forbidden: User "u" cannot list resource "namespaces" in API group "" at the cluster scope';
const narrowed: NarrowedScope = { namespace: 'team-a', reason: refusal };

const scoped = {
  rbacMode: 'namespace-scoped' as const,
  availableContexts: [{ name: 'c', namespace: 'team-a' }] as never,
  namespacesRefusal: refusal,
  diagnosticResult: null,
};

describe('narrowedScope', () => {
  it.each([
    ['a scoped identity with all selected', scoped, 'all', narrowed],
    ['a scoped identity with its namespace selected', scoped, 'team-a', null],
    ['an identity that lists everywhere', { ...scoped, rbacMode: 'cluster-admin' as const }, 'all', null],
    [
      'a scoped identity that may list namespaces names the diagnosis',
      {
        ...scoped,
        namespacesRefusal: null,
        diagnosticResult: { stages: { rbac: { message: 'Namespace-scoped permissions verified' } } } as never,
      },
      'all',
      { namespace: 'team-a', reason: 'Namespace-scoped permissions verified' },
    ],
  ])('%s', (_, state, namespace, expected) => {
    expect(narrowedScope(state, 'c', namespace)).toEqual(expected);
  });
});

const pods = (over: Partial<PodsEmptyInputs>) =>
  podsEmptyState({
    namespace: 'all',
    node: null,
    label: null,
    labelSource: null,
    search: '',
    statusFilter: 'all',
    inNamespace: 0,
    loaded: 0,
    storeTotal: 0,
    resourceWord: 'pods',
    namespaceCounts: new Map(),
    kubectl: { context: 'c' },
    ...over,
  });

describe('narrowEmptyState', () => {
  it('leaves the panel alone when the list shows what is selected', () => {
    const e = pods({});
    expect(narrowEmptyState(e, null, 'pods')).toBe(e);
  });

  it('speaks of the one namespace shown, with the server words, when nothing filters', () => {
    const e = narrowEmptyState(pods({}), narrowed, 'pods');
    expect(e.title).toBe('No pods in namespace "team-a"');
    expect(e.description).toContain('Namespace "team-a" holds no pods.');
    expect(e.description).toContain(refusal);
    expect(`${e.title} ${e.description}`).not.toMatch(/any namespace|zero pods|the cluster currently/i);
    expect(e.scopeBadge).toBe('Namespace: team-a');
    expect(e.action.id).toBe('reload');
    expect(e.codeSnippet).toBeUndefined();
  });

  it.each([
    ['a search', pods({ search: 'web', inNamespace: 3, loaded: 3 }), '0 of 3 pods in namespace "team-a" match'],
    [
      'a calm status filter',
      pods({ statusFilter: 'failing', inNamespace: 3, loaded: 3 }),
      'All 3 workloads in namespace "team-a" are healthy',
    ],
    [
      'a workload search',
      workloadEmptyState(
        {
          plural: 'deployments',
          Plural: 'Deployments',
          calmFilters: [],
          statusTexts: {},
          emptyCluster: { title: 'No Deployments', description: 'None in the cluster.' },
          criteria: 'status',
          command: ['create', 'deployment'],
        },
        {
          namespace: 'all',
          search: 'x',
          statusFilter: 'all',
          scoped: 2,
          loaded: 2,
          namespaceCounts: new Map(),
          kubectl: { context: 'c' },
        },
      ),
      '0 of 2 deployments in namespace "team-a" match',
    ],
  ])('counts of %s are the namespace shown', (_, texts, expected) => {
    const e = narrowEmptyState(texts, narrowed, 'pods');
    expect(e.description).toContain(expected);
    expect(e.description).not.toMatch(/all (cluster )?namespaces/);
  });
});

describe('footerNamespace', () => {
  it.each([
    ['all', null, 'namespace: all'],
    ['team-a', null, 'namespace: team-a'],
    ['all', narrowed, 'namespace: team-a only (may not list all namespaces)'],
  ])('%s %j', (namespace, n, expected) => {
    expect(footerNamespace(namespace, n)).toBe(expected);
  });
});
