import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import { initialClusterFields, useClusterStore, type WorkloadActionRequest } from '@/stores/cluster-store';
import { answer, calls, deferred, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { context } from '@/stores/cluster/testing/fixtures';
import { BulkWorkloadActionDialog, PodDeleteDialog, WorkloadActionDialog } from './index';

vi.setConfig({ testTimeout: 30_000 });

const store = useClusterStore.getState;
// The engine's store file of the context: the copied commands name it.
const KUBECONFIG = '/home/u/.lumavane/clusters/ctx.yaml';
const kubectlAt = `kubectl --context ctx --kubeconfig ${KUBECONFIG}`;
const dialogs = () =>
  render(
    <TooltipProvider>
      <WorkloadActionDialog />
      <BulkWorkloadActionDialog />
      <PodDeleteDialog />
    </TooltipProvider>,
  );
const actionCalls = () => calls.filter((c) => !c.method.endsWith('.list') && c.method !== 'clusters.overview');
const open = (request: WorkloadActionRequest) => act(() => store().openWorkloadAction(request));

beforeEach(() => {
  resetFakeTransport();
  // The reloads after each change find no lists here and log it.
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'ctx',
    availableContexts: [{ ...context('ctx'), configPath: KUBECONFIG, status: 'connected', latencyMs: 0 }],
    connectionStatus: 'connected',
  });
});
afterEach(cleanup);

describe('workload action dialog', () => {
  it('scales to the typed count, floored at 0, and closes with the success toast', async () => {
    answer('deployments.scale', { success: true });
    dialogs();
    open({ kind: 'Deployment', action: 'scale', name: 'web', namespace: 'shop', replicas: 2 });
    const input = screen.getByTestId('workload-replicas-input') as HTMLInputElement;
    expect(input.value).toBe('2');
    fireEvent.change(input, { target: { value: '-3' } });
    expect(input.value).toBe('0');
    expect(screen.getByTestId('workload-kubectl-command').textContent).toBe(
      `${kubectlAt} scale deployment/web --replicas=0 -n shop`,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Apply Scale' }));
    await waitFor(() => expect(store().workloadAction).toBeNull());
    expect(actionCalls()).toEqual([
      { method: 'deployments.scale', params: { namespace: 'shop', name: 'web', replicas: 0, contextName: 'ctx' } },
    ]);
    expect(toast.success).toHaveBeenCalledWith('Deployment web scaled to 0 replicas');
  });

  it('applies the scale on Enter in the count field, once while the engine works', async () => {
    const pending = deferred();
    answer('deployments.scale', () => pending.promise);
    dialogs();
    open({ kind: 'Deployment', action: 'scale', name: 'web', namespace: 'shop', replicas: 2 });
    const input = screen.getByTestId('workload-replicas-input');
    fireEvent.change(input, { target: { value: '5' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await screen.findByRole('button', { name: 'Working...' });
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(async () => pending.resolve({ success: true }));
    await waitFor(() => expect(store().workloadAction).toBeNull());
    expect(actionCalls()).toEqual([
      { method: 'deployments.scale', params: { namespace: 'shop', name: 'web', replicas: 5, contextName: 'ctx' } },
    ]);
  });

  it('keeps the dialog open and shows the engine message when the change fails', async () => {
    fail('statefulsets.delete', 'statefulsets.apps "db" is forbidden');
    dialogs();
    open({ kind: 'StatefulSet', action: 'delete', name: 'db', namespace: 'shop' });
    expect(screen.getByText(/PVCs created from volumeClaimTemplates are retained by default/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith('Workload action failed: statefulsets.apps "db" is forbidden'),
    );
    expect(store().workloadAction).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Delete' })).toBeTruthy();
  });

  it('offers to scale the owning Deployment instead, with the typed count', () => {
    dialogs();
    open({
      kind: 'ReplicaSet',
      action: 'scale',
      name: 'web-7d9',
      namespace: 'shop',
      replicas: 1,
      ownerDeployment: 'web',
    });
    expect(screen.getByTestId('workload-owner-warning').textContent).toContain('owned by Deployment web');
    fireEvent.change(screen.getByTestId('workload-replicas-input'), { target: { value: '4' } });
    fireEvent.click(screen.getByRole('button', { name: 'Scale Deployment Instead' }));
    expect(store().workloadAction).toEqual({
      context: 'ctx',
      kind: 'Deployment',
      action: 'scale',
      name: 'web',
      namespace: 'shop',
      replicas: 4,
    });
    expect(screen.getByText('Scale Deployment')).toBeTruthy();
    expect((screen.getByTestId('workload-replicas-input') as HTMLInputElement).value).toBe('4');
  });

  it('holds while the engine works: Escape and Cancel do not close it', async () => {
    const pending = deferred();
    answer('daemonsets.restart', () => pending.promise);
    dialogs();
    open({ kind: 'DaemonSet', action: 'restart', name: 'agent', namespace: 'ops' });
    fireEvent.click(screen.getByRole('button', { name: 'Restart Rollout' }));
    const working = await screen.findByRole('button', { name: 'Working...' });
    expect((working as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId('workload-action-modal'), { key: 'Escape' });
    expect(store().workloadAction).not.toBeNull();
    await act(async () => pending.resolve({ success: true }));
    await waitFor(() => expect(store().workloadAction).toBeNull());
    expect(toast.success).toHaveBeenCalledWith('Restart triggered for DaemonSet agent');
    // Idle, the same key closes it.
    open({ kind: 'DaemonSet', action: 'restart', name: 'agent', namespace: 'ops' });
    fireEvent.keyDown(screen.getByTestId('workload-action-modal'), { key: 'Escape' });
    expect(store().workloadAction).toBeNull();
  });

  it("reports the created Job's name after a trigger", async () => {
    answer('cronjobs.trigger', { success: true, jobName: 'backup-manual-1712' });
    dialogs();
    open({ kind: 'CronJob', action: 'trigger', name: 'backup', namespace: 'ops', schedule: '0 0 * * *' });
    fireEvent.click(screen.getByRole('button', { name: 'Trigger Now' }));
    await waitFor(() =>
      expect(toast.success).toHaveBeenCalledWith('Created Job backup-manual-1712 from CronJob backup'),
    );
    expect(store().workloadAction).toBeNull();
  });
});

describe('bulk workload action dialog', () => {
  const targets = [
    { name: 'a', namespace: 'x' },
    { name: 'b', namespace: 'x' },
    { name: 'c', namespace: 'y' },
  ];

  it('fails a restart of ReplicaSets without engine calls and stays open', async () => {
    const onCompleted = vi.fn();
    dialogs();
    act(() => store().openBulkWorkloadAction({ kind: 'ReplicaSet', action: 'restart', targets, onCompleted }));
    fireEvent.click(screen.getByTestId('bulk-workload-action-confirm'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Could not restart the selected replicasets'));
    expect(actionCalls()).toEqual([]);
    expect(onCompleted).not.toHaveBeenCalled();
    expect(store().bulkWorkloadAction).not.toBeNull();
  });

  it('warns when some fail, still calls back and closes', async () => {
    const onCompleted = vi.fn();
    answer('jobs.delete', (params) => {
      if ((params as { name: string }).name === 'b') throw new Error('gone');
      return { success: true };
    });
    dialogs();
    act(() => store().openBulkWorkloadAction({ kind: 'Job', action: 'delete', targets, onCompleted }));
    expect(screen.getByText('Delete 3 Jobs')).toBeTruthy();
    expect(screen.getByTestId('bulk-workload-kubectl-command').textContent).toBe(
      `${kubectlAt} delete job a b -n x\n${kubectlAt} delete job c -n y`,
    );
    fireEvent.click(screen.getByTestId('bulk-workload-action-confirm'));
    await waitFor(() => expect(store().bulkWorkloadAction).toBeNull());
    expect(toast.warning).toHaveBeenCalledWith('Deleted 2; 1 failed. Check cluster events for details.');
    expect(onCompleted).toHaveBeenCalledTimes(1);
  });
});

describe('pod delete dialog', () => {
  it('warns with both counts when one pod of a bulk delete fails, and closes', async () => {
    answer('pods.delete', (params) => {
      if ((params as { podName: string }).podName === 'p2') throw new Error('not found');
      return { success: true };
    });
    dialogs();
    act(() =>
      store().openBulkDeleteConfirm([
        { name: 'p1', namespace: 'n' },
        { name: 'p2', namespace: 'n' },
      ]),
    );
    expect(screen.getByTestId('pod-delete-modal').textContent).toContain('2 pods in context ctx.');
    fireEvent.click(screen.getByTestId('pod-delete-force'));
    fireEvent.click(screen.getByRole('button', { name: 'Delete 2 Pods' }));
    await waitFor(() => expect(store().bulkDeleteConfirmPods).toBeNull());
    expect(toast.warning).toHaveBeenCalledWith('Deleted 1 pod(s), 1 failed');
    expect(actionCalls().map((c) => c.params)).toEqual([
      { contextName: 'ctx', namespace: 'n', podName: 'p1', gracePeriodSeconds: 0 },
      { contextName: 'ctx', namespace: 'n', podName: 'p2', gracePeriodSeconds: 0 },
    ]);
  });

  it('keeps a failed single delete open with the message', async () => {
    fail('pods.delete', 'pods "web" is forbidden');
    dialogs();
    act(() => store().openDeleteConfirm({ name: 'web', namespace: 'shop' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete Pod' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to delete pod: pods "web" is forbidden'));
    expect(store().deleteConfirmPod).toEqual({ context: 'ctx', name: 'web', namespace: 'shop' });
  });
});
