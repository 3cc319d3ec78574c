import { beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { createTargetFor, editTargetFor } from '@/lib/resources/resource-kinds';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, calls, callsOf, deferred, fail, resetFakeTransport, settle } from './testing/fake-transport';
import { list } from './testing/fixtures';

const store = () => useClusterStore.getState();
const reloads = () =>
  calls.filter((c) => c.method.endsWith('.list') || c.method === 'networking.counts').map((c) => c.method);

const allowed = { get: true, create: true, update: true, delete: true };
const live = 'apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: shop\n';
const web = editTargetFor('Deployment', 'web', 'shop')!;

beforeEach(() => {
  resetFakeTransport();
  Object.values(toast).forEach((f) => f.mockReset());
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'shop' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  for (const method of [
    'pods',
    'deployments',
    'services',
    'configmaps',
    'clusterroles',
    'rbac',
    'persistentvolumes',
    'gatewayresources',
  ])
    answer(`${method}.list`, list([]));
  answer('networking.counts', {});
  answer('resources.capabilities', allowed);
  answer('resources.get', {
    apiVersion: 'apps/v1',
    kind: 'Deployment',
    resource: 'deployments',
    name: 'web',
    yaml: live,
  });
});

describe('openResourceEditor', () => {
  it('reads the live manifest and the capabilities of an edit target', async () => {
    await store().openResourceEditor(web);
    const params = { contextName: 'a', apiVersion: 'apps/v1', kind: 'Deployment', resource: 'deployments' };
    expect(callsOf('resources.capabilities')).toEqual([{ ...params, name: 'web', namespace: 'shop' }]);
    expect(callsOf('resources.get')).toEqual([{ ...params, name: 'web', namespace: 'shop' }]);
    expect(store()).toMatchObject({
      resourceEditorYaml: live,
      resourceEditorCapabilities: allowed,
      isResourceEditorLoading: false,
      resourceEditorError: null,
    });
  });

  it('starts a create from the skeleton and asks about any object of the kind', async () => {
    await store().openResourceEditor(createTargetFor('ClusterRole', 'shop')!);
    expect(callsOf('resources.get')).toEqual([]);
    expect(callsOf('resources.capabilities')).toEqual([
      { contextName: 'a', apiVersion: 'rbac.authorization.k8s.io/v1', kind: 'ClusterRole', resource: 'clusterroles' },
    ]);
    expect(store().resourceEditorYaml).toContain('  name: new-clusterrole\n');
  });

  it('turns a failed permission lookup into a warning only', async () => {
    fail('resources.capabilities', 'selfsubjectaccessreviews is forbidden');
    await store().openResourceEditor(web);
    expect(store()).toMatchObject({
      resourceEditorYaml: live,
      resourceEditorCapabilities: null,
      resourceEditorCapabilityWarning: 'selfsubjectaccessreviews is forbidden',
      resourceEditorError: null,
    });
  });

  it('shows a failed read with an empty text', async () => {
    fail('resources.get', 'Failed to get Deployment "web": not found', 'K8S_NOT_FOUND');
    await store().openResourceEditor(web);
    expect(store()).toMatchObject({
      resourceEditorYaml: '',
      isResourceEditorLoading: false,
      resourceEditorError: 'Failed to get Deployment "web": not found',
    });
  });

  it('drops the answer for an editor closed meanwhile', async () => {
    const slow = deferred();
    answer('resources.get', () => slow.promise);
    const opening = store().openResourceEditor(web);
    store().closeResourceEditor();
    slow.resolve({ kind: 'Deployment', name: 'web', yaml: live });
    await opening;
    expect(store().resourceEditorTarget).toBeNull();
    expect(store().resourceEditorYaml).toBe('');
  });
});

describe('validate and apply', () => {
  const edited = `${live}spec:\n  replicas: 3\n`;
  beforeEach(async () => {
    await store().openResourceEditor(web);
    store().setResourceEditorYaml(edited);
  });

  it('validates with a dry run of the edited text', async () => {
    answer('resources.apply', { kind: 'Deployment', name: 'web', yaml: edited, created: false, dryRun: true });
    await store().validateResourceEditor();
    expect(callsOf('resources.apply')).toEqual([
      { contextName: 'a', yaml: edited, resource: 'deployments', name: 'web', namespace: 'shop', dryRun: true },
    ]);
    expect(store().resourceEditorValidationSuccess).toBe(true);
    expect(toast.success).toHaveBeenCalledWith('Manifest is valid');
    store().setResourceEditorYaml(`${edited}#`);
    expect(store().resourceEditorValidationSuccess).toBe(false);
  });

  it('reports a refused dry run and keeps the text', async () => {
    fail('resources.apply', 'spec.replicas: Invalid value: -1', -32602);
    await store().validateResourceEditor();
    expect(store()).toMatchObject({
      resourceEditorYaml: edited,
      resourceEditorError: 'spec.replicas: Invalid value: -1',
      resourceEditorValidationSuccess: false,
      isResourceEditorValidating: false,
    });
    expect(toast.error).toHaveBeenCalledWith('Validation failed: spec.replicas: Invalid value: -1');
  });

  it('applies, reloads the kind, reports and closes', async () => {
    answer('resources.apply', { kind: 'Deployment', name: 'web', yaml: edited, created: false, dryRun: false });
    await store().applyResourceEditor();
    expect(callsOf('resources.apply')).toEqual([expect.objectContaining({ dryRun: false, name: 'web' })]);
    expect(reloads()).toEqual(['deployments.list']);
    expect(toast.success).toHaveBeenCalledWith('Deployment web updated');
    expect(store().resourceEditorTarget).toBeNull();
  });

  it('keeps the text and the editor open when the server refuses a stale version', async () => {
    const stale =
      'Failed to apply Deployment "web": Operation cannot be fulfilled on deployments.apps "web": the object has been modified';
    fail('resources.apply', stale, -32600);
    await store().applyResourceEditor();
    expect(store()).toMatchObject({
      resourceEditorTarget: web,
      resourceEditorYaml: edited,
      resourceEditorError: stale,
      isResourceEditorSaving: false,
    });
    // One prefix, then the API server's words.
    expect(toast.error).toHaveBeenCalledWith(
      'Failed to apply Deployment: Operation cannot be fulfilled on deployments.apps "web": the object has been modified',
    );
    expect(reloads()).toEqual([]);
  });

  it.each([
    ['the reason given', { reasons: { update: 'no' } }, 'no'],
    ['the default text', {}, 'Your identity is not allowed to apply this resource.'],
  ])('a denied update stops with %s and calls nothing', async (_case, extra, message) => {
    useClusterStore.setState({ resourceEditorCapabilities: { ...allowed, update: false, ...extra } });
    await store().applyResourceEditor();
    expect(store().resourceEditorError).toBe(message);
    expect(callsOf('resources.apply')).toEqual([]);
  });
});

it('a create sends neither name nor namespace and reports the created object', async () => {
  const target = createTargetFor('ConfigMap', 'shop')!;
  await store().openResourceEditor(target);
  const skeleton = store().resourceEditorYaml;
  answer('resources.apply', { kind: 'ConfigMap', name: 'new-configmap', yaml: '', created: true, dryRun: false });
  await store().applyResourceEditor();
  expect(callsOf('resources.apply')).toEqual([
    { contextName: 'a', yaml: skeleton, resource: 'configmaps', dryRun: false },
  ]);
  expect(toast.success).toHaveBeenCalledWith('ConfigMap new-configmap created');
});

describe('confirmDeleteResource', () => {
  const { mode: _mode, ...ref } = web;
  beforeEach(() => useClusterStore.setState({ isInspectorOpen: true, selectedResource: { kind: 'Deployment' } }));

  it('deletes, reloads the Deployment list, reports and closes the dialog and the inspector', async () => {
    answer('resources.delete', { deleted: true });
    store().openDeleteResource(ref);
    await store().confirmDeleteResource();
    expect(callsOf('resources.delete')).toEqual([
      {
        contextName: 'a',
        apiVersion: 'apps/v1',
        kind: 'Deployment',
        resource: 'deployments',
        name: 'web',
        namespace: 'shop',
      },
    ]);
    expect(reloads()).toEqual(['deployments.list']);
    expect(toast.success).toHaveBeenCalledWith('Deployment web deleted');
    expect(store()).toMatchObject({ deleteResourceTarget: null, isInspectorOpen: false });
  });

  it('rejects after its toast and keeps the dialog open', async () => {
    fail('resources.delete', 'forbidden', 'K8S_FORBIDDEN');
    store().openDeleteResource(ref);
    await expect(store().confirmDeleteResource()).rejects.toThrow('forbidden');
    expect(toast.error).toHaveBeenCalledWith('Failed to delete Deployment: forbidden');
    expect(store()).toMatchObject({ deleteResourceTarget: ref, isInspectorOpen: true });
    expect(reloads()).toEqual([]);
  });

  it('sends no namespace for a cluster-scoped object', async () => {
    answer('resources.delete', { deleted: true });
    const { mode: _m, ...pv } = editTargetFor('PersistentVolume', 'pv-1', 'Cluster Scope')!;
    store().openDeleteResource(pv);
    await store().confirmDeleteResource();
    expect(callsOf('resources.delete')[0]).not.toHaveProperty('namespace');
  });
});

describe('refreshResourceKind', () => {
  it.each([
    ['Deployment', ['deployments.list']],
    ['Pod', ['pods.list']],
    ['ConfigMap', ['configmaps.list']],
    ['ClusterRole', ['rbac.list']],
    ['PersistentVolume', ['persistentvolumes.list']],
    ['Service', ['services.list', 'networking.counts']],
    ['HTTPRoute', ['gatewayresources.list', 'networking.counts']],
    ['Widget', []],
  ])('%s reloads %j', async (kind, methods) => {
    await store().refreshResourceKind(kind);
    await settle();
    expect(reloads()).toEqual(methods);
  });

  it('reloads for the selected namespace of the current context', async () => {
    useClusterStore.setState({ rbacMode: 'namespace-scoped', currentNamespace: 'team' });
    await store().refreshResourceKind('ConfigMap');
    expect(callsOf('configmaps.list')).toEqual([{ contextName: 'a', namespace: 'team' }]);
  });
});
