import { beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, calls, callsOf, fail, resetFakeTransport } from './testing/fake-transport';
import { context, list } from './testing/fixtures';

const store = () => useClusterStore.getState();
const listed = () =>
  calls.filter((c) => c.method.endsWith('.list') || c.method === 'clusters.overview').map((c) => c.method);

beforeEach(() => {
  resetFakeTransport();
  Object.values(toast).forEach((f) => f.mockReset());
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'a',
    currentNamespace: 'shop',
    availableContexts: [{ ...context('a'), status: 'connected', latencyMs: 0 }],
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  for (const method of ['pods', 'jobs', 'cronjobs', 'replicasets', 'statefulsets', 'deployments'])
    answer(`${method}.list`, list([]));
  answer('clusters.overview', null);
});

describe('workload actions', () => {
  it('triggerCronJob resolves with the job name and reloads jobs before cron jobs', async () => {
    answer('cronjobs.trigger', { success: true, name: 'backup', jobName: 'backup-manual-1' });
    expect(await store().triggerCronJob({ namespace: 'shop', name: 'backup' })).toBe('backup-manual-1');
    expect(callsOf('cronjobs.trigger')).toEqual([{ contextName: 'a', namespace: 'shop', name: 'backup' }]);
    expect(listed()).toEqual(['jobs.list', 'cronjobs.list', 'pods.list', 'clusters.overview']);
  });

  it.each([
    [{ gracePeriodSeconds: 0 }, { gracePeriodSeconds: 0 }],
    [{}, {}],
  ])('deletePod sends the grace period only when given (%o)', async (extra, sent) => {
    answer('pods.delete', { success: true });
    await store().deletePod({ namespace: 'shop', podName: 'web', ...extra });
    expect(callsOf('pods.delete')).toEqual([{ namespace: 'shop', podName: 'web', contextName: 'a', ...sent }]);
  });

  it('a refused change rejects with the engine message and reloads nothing', async () => {
    fail('deployments.scale', 'Failed to scale deployment: forbidden', 'K8S_FORBIDDEN');
    await expect(store().scaleDeployment({ namespace: 'shop', name: 'web', replicas: 3 })).rejects.toThrow(
      'Failed to scale deployment: forbidden',
    );
    expect(listed()).toEqual([]);
  });

  it('an answer that says the change was not made rejects, and a bulk counts it failed', async () => {
    answer('deployments.restart', { success: false, message: 'rollout paused' });
    await expect(store().restartDeployment({ namespace: 'shop', name: 'web' })).rejects.toThrow('rollout paused');
    answer('pods.delete', { success: false });
    expect(await store().bulkDeletePods([{ name: 'a', namespace: 'n' }], false, 'a')).toEqual({
      succeeded: 0,
      failed: 1,
    });
  });
});

describe('bulk actions', () => {
  it('a bulk pod delete where the second fails goes on and counts', async () => {
    answer('pods.delete', (p) => {
      if ((p as { podName: string }).podName === 'b') throw new Error('gone');
      return { success: true };
    });
    const targets = ['a', 'b', 'c'].map((name) => ({ name, namespace: 'n' }));
    // The pods were selected in 'kind-a'; another context is current by the time of the click.
    useClusterStore.setState({ currentContext: 'kind-b' });
    expect(await store().bulkDeletePods(targets, true, 'kind-a')).toEqual({ succeeded: 2, failed: 1 });
    expect(callsOf('pods.delete').map((p) => (p as { podName: string }).podName)).toEqual(['a', 'b', 'c']);
    expect(callsOf('pods.delete')[0]).toMatchObject({ gracePeriodSeconds: 0 });
    expect(callsOf('pods.delete').every((p) => (p as { contextName: string }).contextName === 'kind-a')).toBe(true);
  });

  it('a bulk restart of ReplicaSets fails every target without calling the engine or reloading', async () => {
    const outcome = await store().executeBulkWorkloadAction({
      kind: 'ReplicaSet',
      action: 'restart',
      targets: [
        { name: 'r1', namespace: 'n' },
        { name: 'r2', namespace: 'n' },
      ],
    });
    expect(outcome).toEqual({ succeeded: 0, failed: 2 });
    expect(calls).toEqual([]);
  });

  it.each([
    ['StatefulSet', 'restart', 'statefulsets.restart', 'statefulsets.list'],
    ['DaemonSet', 'delete', 'daemonsets.delete', 'daemonsets.list'],
    ['Job', 'restart', 'jobs.delete', 'jobs.list'],
  ] as const)('%s %s calls %s and reloads %s', async (kind, action, method, reloaded) => {
    answer(method, { success: true });
    answer(reloaded, list([]));
    await store().executeBulkWorkloadAction({ kind, action, targets: [{ name: 'x', namespace: 'n' }] });
    expect(callsOf(method)).toEqual([{ name: 'x', namespace: 'n', contextName: 'a' }]);
    expect(listed()).toEqual([reloaded, 'pods.list', 'clusters.overview']);
  });
});

describe('kubeconfig management', () => {
  it('deleteContext resolves false after a failure it reports, true after success', async () => {
    fail('clusters.deleteContext', 'context "x" not found');
    expect(await store().deleteContext('x')).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('Failed to delete context: context "x" not found');
    answer('clusters.deleteContext', { success: false });
    expect(await store().deleteContext('x')).toBe(false);
    expect(toast.error).toHaveBeenLastCalledWith(
      'Failed to delete context: clusters.deleteContext did not confirm the change',
    );
    answer('clusters.deleteContext', { success: true });
    answer('clusters.listContexts', { currentContext: '', contexts: [] });
    expect(await store().deleteContext('x')).toBe(true);
  });

  it('clearAllContexts keeps the selected namespace and says whether it happened', async () => {
    fail('clusters.clearAll', 'permission denied');
    expect(await store().clearAllContexts()).toEqual({ ok: false, message: 'permission denied' });
    expect(store().currentContext).toBe('a');
    answer('clusters.clearAll', { success: true });
    expect(await store().clearAllContexts()).toEqual({ ok: true });
    expect(store()).toMatchObject({
      currentContext: '',
      currentNamespace: 'shop',
      serverVersion: 'No cluster connected',
    });
  });

  it('an import with an unconfirmed status rejects', async () => {
    answer('clusters.importKubeconfig', {
      success: false,
      importedContexts: [],
      activeContext: '',
      savedPath: '',
      totalContexts: 0,
    });
    await expect(store().importKubeconfig({ rawYaml: 'x' })).rejects.toThrow(
      'Kubeconfig import returned unconfirmed status',
    );
    expect(store().isLoading).toBe(false);
  });

  it('updateEndpoint reports a failure once and rejects; success re-diagnoses the current context', async () => {
    fail('clusters.updateEndpoint', 'new server URL cannot be empty');
    await expect(store().updateEndpoint('a', ' ', false)).rejects.toThrow('new server URL cannot be empty');
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.success).not.toHaveBeenCalled();

    answer('clusters.updateEndpoint', { success: true, contextName: 'a', newServer: 'https://10.0.0.5:6443' });
    answer('clusters.listContexts', { currentContext: 'a', contexts: [context('a')] });
    answer('clusters.diagnose', null);
    answer('clusters.listNamespaces', { namespaces: [] });
    answer('networking.counts', null);
    await store().updateEndpoint('a', 'https://10.0.0.5:6443', true);
    expect(callsOf('clusters.updateEndpoint').at(-1)).toEqual({
      contextName: 'a',
      newServer: 'https://10.0.0.5:6443',
      insecure: true,
    });
    expect(toast.success).toHaveBeenCalledWith("Updated endpoint for 'a' to https://10.0.0.5:6443");
    expect(callsOf('clusters.diagnose').length).toBeGreaterThan(0);
  });
});
