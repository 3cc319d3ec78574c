import { describe, expect, it } from 'vitest';
import { listKinds } from '@/stores/cluster/list-kinds';
import { createTargetFor, editTargetFor, manifestSkeleton, resourceKinds } from './resource-kinds';

describe('resource kind table', () => {
  it('holds the 25 kinds, each shown in a list the store has', () => {
    expect(Object.keys(resourceKinds)).toHaveLength(25);
    for (const spec of Object.values(resourceKinds)) expect(listKinds).toHaveProperty(spec.list);
  });
});

describe('edit and create targets', () => {
  it.each([
    ['a namespaced kind keeps its namespace', 'Deployment', 'web', 'shop', 'shop'],
    ['"all" becomes default', 'ConfigMap', 'settings', 'all', 'default'],
    ['an empty namespace becomes default', 'Service', 'web', '', 'default'],
    ['a cluster-scoped kind has none', 'ClusterRole', 'admin', 'team', ''],
    ['a PersistentVolume has none', 'PersistentVolume', 'pv-1', 'Cluster Scope', ''],
  ])('edit: %s', (_case, kind, name, namespace, expected) => {
    expect(editTargetFor(kind, name, namespace)).toEqual({
      apiVersion: resourceKinds[kind as keyof typeof resourceKinds].apiVersion,
      kind,
      resource: resourceKinds[kind as keyof typeof resourceKinds].resource,
      name,
      namespace: expected,
      mode: 'edit',
    });
  });

  it.each([
    ['ConfigMap', 'all', { namespace: 'default', resource: 'configmaps' }],
    ['ClusterRole', 'team', { namespace: '', resource: 'clusterroles' }],
    ['HTTPRoute', 'edge', { namespace: 'edge', apiVersion: 'gateway.networking.k8s.io/v1' }],
  ])('create %s in %s', (kind, namespace, expected) => {
    expect(createTargetFor(kind, namespace)).toMatchObject({ ...expected, kind, name: '', mode: 'create' });
  });

  it.each([['Node'], ['Widget'], ['toString'], ['deployment']])(
    'a kind outside the table (%s) has no target',
    (kind) => {
      expect(editTargetFor(kind, 'x', 'default')).toBeNull();
      expect(createTargetFor(kind, 'default')).toBeNull();
    },
  );
});

describe('manifestSkeleton', () => {
  it.each([
    [
      'a new Secret',
      createTargetFor('Secret', 'default')!,
      'apiVersion: v1\nkind: Secret\nmetadata:\n  name: new-secret\n  namespace: default\n',
    ],
    [
      'a cluster-scoped kind has no namespace line',
      createTargetFor('StorageClass', 'shop')!,
      'apiVersion: storage.k8s.io/v1\nkind: StorageClass\nmetadata:\n  name: new-storageclass\n',
    ],
    [
      'a named target keeps its name',
      editTargetFor('Deployment', 'web', 'shop')!,
      'apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: shop\n',
    ],
  ])('%s', (_case, target, text) => {
    expect(manifestSkeleton(target)).toBe(text);
  });
});
