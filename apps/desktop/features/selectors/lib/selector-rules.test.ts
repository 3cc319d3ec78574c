import { describe, expect, it } from 'vitest';
import { context } from '@/stores/cluster/testing/fixtures';
import type { ContextEntry } from '@/stores/cluster-store';
import {
  filterContexts,
  filterNamespaces,
  isSystemNamespace,
  namespaceCounts,
  podCountsByNamespace,
} from './selector-rules';

describe('isSystemNamespace', () => {
  it.each([
    ['kube-public', true],
    ['KUBE-system', true],
    ['ingress-system', true],
    ['team-vault', true],
    ['cert-manager', true],
    ['my-cilium-lab', true],
    ['team-a', false],
    ['all', false],
    ['kubernetes', false],
  ])('%s → %s', (name, system) => {
    expect(isSystemNamespace(name)).toBe(system);
  });
});

describe('filterNamespaces', () => {
  const names = ['all', 'default', 'kube-system', 'team-a'];
  it.each([
    ['all', '', names],
    ['workloads', '', ['all', 'default', 'team-a']],
    ['system', '', ['kube-system']],
    ['all', 'TEAM', ['team-a']],
    ['all', '   ', names],
    ['system', 'team', []],
  ] as const)('category %s, search %j', (category, search, expected) => {
    expect(filterNamespaces(names, category, search)).toEqual(expected);
  });

  it('counts the namespaces, apps and system ones, without the "all" choice', () => {
    expect(namespaceCounts(names)).toEqual({ all: 3, apps: 2, system: 1 });
    expect(namespaceCounts(['all'])).toEqual({ all: 0, apps: 0, system: 0 });
  });

  it('counts pods per namespace and in total', () => {
    const counts = podCountsByNamespace([{ namespace: 'a' }, { namespace: 'a' }, { namespace: 'b' }]);
    expect([counts.get('all'), counts.get('a'), counts.get('b'), counts.get('c')]).toEqual([3, 2, 1, undefined]);
  });
});

describe('filterContexts', () => {
  const entries = [
    { ...context('kind-dev'), server: 'https://127.0.0.1:6443', status: 'connected', latencyMs: 0 },
    { ...context('prod'), server: 'https://api.example.com:443', status: 'connected', latencyMs: 0 },
    { ...context('staging'), server: 'https://10.0.0.1:6443', status: 'connected', latencyMs: 0 },
  ] satisfies ContextEntry[];
  it.each([
    ['6443', ['kind-dev', 'staging']],
    ['PROD', ['prod']],
    ['', ['kind-dev', 'prod', 'staging']],
    ['nothing', []],
  ])('%j finds %j', (search, found) => {
    expect(filterContexts(entries, search).map((e) => e.name)).toEqual(found);
  });
});
