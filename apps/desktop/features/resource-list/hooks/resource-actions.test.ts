import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { resourceActions } from './use-resource-actions';

const state = () => useClusterStore.getState();

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'all' });
});

describe('resource actions', () => {
  it.each([
    ['a namespaced kind in "all" opens on "default"', 'Service', 'all', 'default'],
    ['a namespaced kind without a namespace opens on "default"', 'ServiceAccount', '', 'default'],
    ['a namespaced kind keeps its namespace', 'RoleBinding', 'shop', 'shop'],
    ['a cluster-scoped kind has no namespace', 'ClusterRole', 'shop', ''],
  ])('editResource: %s', (_, kind, namespace, expected) => {
    const row = { name: 'x' };
    resourceActions.editResource(kind, 'x', namespace, 'Active', row);
    expect(state().selectedResource).toEqual({
      kind,
      name: 'x',
      namespace: expected,
      status: 'Active',
      data: row,
      initialTab: 'edit',
    });
  });

  it('deleteResource hands the kind table reference to the delete dialog', () => {
    resourceActions.deleteResource('PersistentVolume', 'pv-1', 'all');
    expect(state().deleteResourceTarget).toEqual({
      apiVersion: 'v1',
      kind: 'PersistentVolume',
      resource: 'persistentvolumes',
      name: 'pv-1',
      namespace: '',
    });
  });

  it('createResource opens the editor in create mode in the namespace given', () => {
    resourceActions.createResource('Gateway', 'edge');
    expect(state().resourceEditorTarget).toEqual({
      apiVersion: 'gateway.networking.k8s.io/v1',
      kind: 'Gateway',
      resource: 'gateways',
      name: '',
      namespace: 'edge',
      mode: 'create',
    });
  });

  it('a kind outside the table does nothing', () => {
    resourceActions.editResource('Widget', 'w', 'shop');
    resourceActions.deleteResource('Widget', 'w', 'shop');
    resourceActions.createResource('Widget', 'shop');
    expect(state()).toMatchObject({ selectedResource: null, deleteResourceTarget: null, resourceEditorTarget: null });
  });
});
