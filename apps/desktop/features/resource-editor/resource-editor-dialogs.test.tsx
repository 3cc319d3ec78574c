import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { setCodeEditorText } from '@/components/ui/code-editor';
import { TooltipProvider } from '@/components/ui/tooltip';
import { editTargetFor } from '@/lib/resources/resource-kinds';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, deferred, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { DeleteResourceDialog } from './components/delete-resource-dialog';
import { ResourceEditorDialog } from './components/resource-editor-dialog';
import { deleteCommand, deleteQuestion } from './lib/delete-texts';

const store = () => useClusterStore.getState();
const button = (testId: string) => screen.getByTestId(testId) as HTMLButtonElement;
const { mode: _mode, ...webRef } = editTargetFor('Service', 'web', 'shop')!;

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'shop' });
  answer('services.list', { items: [], totalCount: 0 });
  answer('networking.counts', {});
});
afterEach(cleanup);

describe('delete texts', () => {
  it.each([
    [webRef, 'Delete web in namespace shop?', 'kubectl --context dev delete service web -n shop'],
    [{ ...webRef, kind: 'ClusterRole', namespace: '' }, 'Delete web?', 'kubectl --context dev delete clusterrole web'],
    [{ ...webRef, kind: 'Node', namespace: 'Cluster Scope' }, 'Delete web?', 'kubectl --context dev delete node web'],
    [
      { ...webRef, name: "a'b; rm -rf ~" },
      "Delete a'b; rm -rf ~ in namespace shop?",
      `kubectl --context dev delete service 'a'\\''b; rm -rf ~' -n shop`,
    ],
  ])('%o', (ref, question, command) => {
    expect(deleteQuestion(ref)).toBe(question);
    expect(deleteCommand({ context: 'dev' }, ref)).toBe(command);
  });
});

describe('DeleteResourceDialog', () => {
  const typeName = (text: string) =>
    fireEvent.change(screen.getByLabelText('Type resource name to confirm deletion'), { target: { value: text } });

  it('enables the delete, and Enter in the name field, only for the exact name, trimmed', async () => {
    answer('resources.delete', {});
    store().openDeleteResource(webRef);
    render(<DeleteResourceDialog />);
    const field = screen.getByLabelText('Type resource name to confirm deletion');
    for (const [typed, enabled] of [
      ['Web', false],
      ['we', false],
      ['  web ', true],
    ] as const) {
      typeName(typed);
      expect(button('delete-resource-confirm').disabled).toBe(!enabled);
      if (!enabled) fireEvent.keyDown(field, { key: 'Enter' });
    }
    expect(callsOf('resources.delete')).toEqual([]);
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(callsOf('resources.delete')).toHaveLength(1);
  });

  it('stays open with the typed name after a refused delete', async () => {
    fail('resources.delete', 'forbidden', 'K8S_FORBIDDEN');
    store().openDeleteResource(webRef);
    render(<DeleteResourceDialog />);
    typeName('web');
    await act(async () => fireEvent.click(button('delete-resource-confirm')));
    expect(screen.getByTestId('delete-resource-modal')).toBeTruthy();
    expect(toast.error).toHaveBeenCalledWith('Failed to delete Service: forbidden');
    expect(button('delete-resource-confirm').disabled).toBe(false);
  });

  it('ignores Escape while the delete runs', async () => {
    const slow = deferred();
    answer('resources.delete', () => slow.promise);
    store().openDeleteResource(webRef);
    render(<DeleteResourceDialog />);
    typeName('web');
    fireEvent.click(button('delete-resource-confirm'));
    await screen.findByText('Deleting...');
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(store().deleteResourceTarget).toEqual(webRef);
    await act(async () => slow.resolve({ deleted: true }));
    expect(store().deleteResourceTarget).toBeNull();
  });
});

describe('ResourceEditorDialog', () => {
  const mount = async (capabilities: object) => {
    answer('resources.capabilities', capabilities);
    answer('resources.get', { kind: 'Service', name: 'web', yaml: 'kind: Service\n' });
    await act(() => store().openResourceEditor(editTargetFor('Service', 'web', 'shop')!));
    render(
      <TooltipProvider>
        <ResourceEditorDialog />
      </TooltipProvider>,
    );
  };

  it('disables apply and shows the reason when updates are denied', async () => {
    await mount({ get: true, create: true, update: false, delete: false, reasons: { update: 'no' } });
    expect(button('resource-editor-apply').disabled).toBe(true);
    expect(button('resource-editor-delete').disabled).toBe(true);
    expect(screen.getByTestId('editor-notice-denied').textContent).toBe('no');
  });

  it('counts lines and UTF-8 bytes of the text as typed', async () => {
    await mount({ get: true, create: true, update: true, delete: true });
    act(() => setCodeEditorText(screen.getByTestId('resource-editor-textarea'), 'a: é\nb: 😀'));
    await waitFor(() => expect(screen.getByTestId('manifest-size').textContent).toBe('2 lines · 13 bytes'));
  });

  it.each([
    ['resource-editor-validate', true],
    ['resource-editor-apply', false],
  ])('%s sends the text typed up to the click', async (testId, dryRun) => {
    await mount({ get: true, create: true, update: true, delete: true });
    act(() => setCodeEditorText(screen.getByTestId('resource-editor-textarea'), 'kind: Service\nmetadata: {}\n'));
    answer('resources.apply', { kind: 'Service', name: 'web', yaml: '', created: false, dryRun });
    await act(async () => fireEvent.click(button(testId)));
    expect(callsOf('resources.apply')).toEqual([
      expect.objectContaining({ yaml: 'kind: Service\nmetadata: {}\n', dryRun }),
    ]);
  });

  it('the delete button hands the object over to the delete dialog', async () => {
    await mount({ get: true, create: true, update: true, delete: true });
    fireEvent.click(button('resource-editor-delete'));
    expect(store().resourceEditorTarget).toBeNull();
    expect(store().deleteResourceTarget).toEqual(webRef);
  });

  it('cannot be closed while the apply runs', async () => {
    await mount({ get: true, create: true, update: true, delete: true });
    const slow = deferred();
    answer('resources.apply', () => slow.promise);
    fireEvent.click(button('resource-editor-apply'));
    expect(screen.getByLabelText('Close YAML editor')).toHaveProperty('disabled', true);
    fireEvent.keyDown(screen.getByLabelText('Service YAML manifest'), { key: 'Escape' });
    expect(store().resourceEditorTarget).not.toBeNull();
    await act(async () => slow.resolve({ kind: 'Service', name: 'web', yaml: '', created: false, dryRun: false }));
    expect(callsOf('resources.apply')).toHaveLength(1);
    expect(store().resourceEditorTarget).toBeNull();
  });
});
