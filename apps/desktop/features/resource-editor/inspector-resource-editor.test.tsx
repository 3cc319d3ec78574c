import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { codeEditorText, setCodeEditorText } from '@/components/ui/code-editor';
import { TooltipProvider } from '@/components/ui/tooltip';
import { editTargetFor } from '@/lib/resources/resource-kinds';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { InspectorResourceEditor } from './components/inspector-resource-editor';

const store = () => useClusterStore.getState();
const deploymentYaml = 'apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\nspec:\n  replicas: 1\n';
const serviceYaml =
  'apiVersion: v1\nkind: Service\nmetadata:\n  name: web\n  labels:\n    a: b\nspec:\n  type: ClusterIP\n';
const largeService = serviceYaml.replace(
  '    a: b\n',
  Array.from({ length: 1_500 }, (_, i) => `    l${i}: v\n`).join(''),
);
const allowed = { get: true, create: true, update: true, delete: true };
const button = (testId: string) => screen.getByTestId(testId) as HTMLButtonElement;
const editorRoot = () => screen.getByTestId('inspector-resource-editor-textarea');
const editorText = () => codeEditorText(editorRoot());
// A keystroke's edit: announced at once, its text not yet read out.
const keystroke = (value: string) => act(() => setCodeEditorText(editorRoot(), value));
// An edit, then leaving the editor: the text is read out at once.
const type = (value: string) => {
  keystroke(value);
  fireEvent.blur(editorRoot().querySelector('[contenteditable]')!);
};

async function mount(kind: 'Deployment' | 'Service', yaml: string, capabilities: object = allowed) {
  answer('resources.capabilities', capabilities);
  answer('resources.get', { kind, name: 'web', yaml });
  render(
    <TooltipProvider>
      <InspectorResourceEditor target={editTargetFor(kind, 'web', 'shop')} />
    </TooltipProvider>,
  );
  // The editor's content, which exists once the editor has been built.
  await screen.findByLabelText(`${kind} YAML manifest`);
}
const applied = (kind: string, yaml: string) => ({ kind, name: 'web', yaml, created: false, dryRun: false });

beforeEach(() => {
  resetFakeTransport();
  Object.values(toast).forEach((f) => f.mockReset());
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'shop' });
  for (const list of ['deployments', 'services']) answer(`${list}.list`, { items: [], totalCount: 0 });
  answer('networking.counts', {});
});
afterEach(cleanup);

it('names the kinds it cannot edit and calls nothing', () => {
  render(<InspectorResourceEditor target={null} />);
  expect(screen.getByText('This resource type does not support generic YAML editing.')).toBeTruthy();
  expect(callsOf('resources.get')).toEqual([]);
});

describe('applying', () => {
  it('a workload edit asks for review first, then applies and is clean again', async () => {
    await mount('Deployment', deploymentYaml);
    const edited = deploymentYaml.replace('replicas: 1', 'replicas: 3');
    type(edited);
    expect(store().isInspectorEditDirty).toBe(true);
    fireEvent.click(button('inspector-resource-editor-apply'));
    expect(screen.getByText('This edit changes a workload manifest and may trigger a rollout.')).toBeTruthy();
    expect(callsOf('resources.apply')).toEqual([]);
    answer('resources.apply', applied('Deployment', edited));
    await act(async () => fireEvent.click(screen.getByText('Confirm apply')));
    expect(callsOf('resources.apply')).toEqual([
      { contextName: 'a', yaml: edited, resource: 'deployments', name: 'web', namespace: 'shop', dryRun: false },
    ]);
    expect(callsOf('deployments.list')).toHaveLength(1);
    expect(toast.success).toHaveBeenCalledWith('Deployment web updated');
    expect(store().isInspectorEditDirty).toBe(false);
    expect(button('inspector-resource-editor-apply').disabled).toBe(true);
  });

  it.each([
    [
      'removing two lines',
      serviceYaml.replace('  labels:\n    a: b\n', ''),
      'This edit removes 2 lines from the live manifest.',
    ],
    ['removing one line', serviceYaml.replace('    a: b\n', ''), 'This edit removes 1 line from the live manifest.'],
    [
      'removing two lines while adding two elsewhere',
      serviceYaml.replace('  labels:\n    a: b\n', '').replace('ClusterIP\n', 'ClusterIP\n  x: 1\n  y: 2\n'),
      'This edit removes 2 lines from the live manifest.',
    ],
    [
      'in a large manifest removing two lines near the head while adding two near the tail',
      largeService
        .replace('    l0: v\n    l1: v\n', '')
        .replace('    l1499: v\n', '    l1499: v\n    x: y\n    z: y\n'),
      'This edit removes 2 lines from the live manifest.',
      largeService,
    ],
  ])('a Service edit %s asks for review', async (_case, edited, text, live = serviceYaml) => {
    await mount('Service', live);
    type(edited);
    fireEvent.click(button('inspector-resource-editor-apply'));
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('a Service edit changing one line applies without review', async () => {
    await mount('Service', serviceYaml);
    const edited = serviceYaml.replace('ClusterIP', 'NodePort');
    type(edited);
    answer('resources.apply', applied('Service', edited));
    await act(async () => fireEvent.click(button('inspector-resource-editor-apply')));
    expect(callsOf('resources.apply')).toHaveLength(1);
    expect(callsOf('networking.counts')).toHaveLength(1);
  });

  it('a refusal for a stale version keeps the text, shows the message and stays dirty', async () => {
    await mount('Service', serviceYaml);
    const edited = serviceYaml.replace('ClusterIP', 'NodePort');
    type(edited);
    const stale =
      'Failed to apply Service "web": the object has been modified; please apply your changes to the latest version';
    fail('resources.apply', stale, -32600);
    await act(async () => fireEvent.click(button('inspector-resource-editor-apply')));
    expect(editorText()).toBe(edited);
    expect(screen.getByTestId('editor-notice-error').textContent).toBe(stale);
    expect(toast.error).toHaveBeenCalledWith('Failed to apply manifest');
    expect(store().isInspectorEditDirty).toBe(true);
  });

  it('a denied update disables apply and shows the reason', async () => {
    await mount('Service', serviceYaml, { ...allowed, update: false, reasons: { update: 'RBAC: no update' } });
    type(serviceYaml.replace('ClusterIP', 'NodePort'));
    expect(button('inspector-resource-editor-apply').disabled).toBe(true);
    expect(screen.getByTestId('editor-notice-denied').textContent).toBe('RBAC: no update');
  });
});

describe('validating', () => {
  it('a passed dry run with changes shows the diff and "Valid"; typing turns it back', async () => {
    await mount('Service', serviceYaml);
    const edited = serviceYaml.replace('ClusterIP', 'NodePort');
    type(edited);
    answer('resources.apply', { ...applied('Service', edited), dryRun: true });
    await act(async () => fireEvent.click(button('inspector-resource-editor-validate')));
    expect(callsOf('resources.apply')[0]).toMatchObject({ dryRun: true });
    expect(button('inspector-resource-editor-validate').textContent).toBe('Valid');
    expect(screen.getByTestId('inspector-resource-editor-diff')).toBeTruthy();
    expect(screen.getByRole('tab', { name: /Changes/ }).textContent).toBe('Changes+1 -1');
    fireEvent.click(screen.getByRole('tab', { name: 'YAML' }));
    type(`${edited}# more\n`);
    expect(button('inspector-resource-editor-validate').textContent).toBe('Validate');
  });

  it('a failed dry run keeps the text and shows why', async () => {
    await mount('Service', serviceYaml);
    type('kind: Service\n');
    fail('resources.apply', 'apiVersion is required in the manifest', -32602);
    await act(async () => fireEvent.click(button('inspector-resource-editor-validate')));
    expect(editorText()).toBe('kind: Service\n');
    expect(screen.getByTestId('editor-notice-error').textContent).toBe('apiVersion is required in the manifest');
    expect(toast.error).toHaveBeenCalledWith('Validation failed');
  });
});

describe('an edit not yet read out', () => {
  it('makes the editor dirty at once, and an edit undone is clean once read', async () => {
    await mount('Service', serviceYaml);
    keystroke(serviceYaml.replace('ClusterIP', 'NodePort'));
    expect(store().isInspectorEditDirty).toBe(true);
    expect(button('inspector-resource-editor-apply').disabled).toBe(false);
    type(serviceYaml);
    expect(store().isInspectorEditDirty).toBe(false);
    expect(button('inspector-resource-editor-apply').disabled).toBe(true);
  });

  it.each([
    ['inspector-resource-editor-apply', false],
    ['inspector-resource-editor-validate', true],
  ])('is what %s sends', async (testId, dryRun) => {
    await mount('Service', serviceYaml);
    const edited = serviceYaml.replace('ClusterIP', 'NodePort');
    keystroke(serviceYaml.replace('ClusterIP', 'Node'));
    keystroke(edited);
    answer('resources.apply', { ...applied('Service', edited), dryRun });
    await act(async () => fireEvent.click(button(testId)));
    expect(callsOf('resources.apply')).toEqual([expect.objectContaining({ yaml: edited, dryRun })]);
  });

  it('is what the review asks about, and the text the confirmation applies', async () => {
    await mount('Deployment', deploymentYaml);
    const edited = deploymentYaml.replace('replicas: 1', 'replicas: 3');
    keystroke(edited);
    fireEvent.click(button('inspector-resource-editor-apply'));
    expect(screen.getByText('This edit changes a workload manifest and may trigger a rollout.')).toBeTruthy();
    answer('resources.apply', applied('Deployment', edited));
    await act(async () => fireEvent.click(screen.getByText('Confirm apply')));
    expect(callsOf('resources.apply')).toEqual([expect.objectContaining({ yaml: edited })]);
  });

  it('is dropped by Reset and shown by the diff', async () => {
    await mount('Service', serviceYaml);
    keystroke(serviceYaml.replace('ClusterIP', 'NodePort'));
    fireEvent.click(screen.getByRole('tab', { name: /Changes/ }));
    expect(screen.getAllByTestId('line-diff-row').some((row) => row.textContent?.includes('NodePort'))).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: 'YAML' }));
    keystroke('changed');
    fireEvent.click(screen.getByText('Reset'));
    expect(editorText()).toBe(serviceYaml);
    expect(store().isInspectorEditDirty).toBe(false);
  });
});

it('Reset goes back to the live text and Delete hands over to the delete dialog', async () => {
  await mount('Service', serviceYaml);
  type('changed');
  fireEvent.click(screen.getByText('Reset'));
  expect(editorText()).toBe(serviceYaml);
  expect(store().isInspectorEditDirty).toBe(false);
  fireEvent.click(button('inspector-resource-editor-delete'));
  expect(store().deleteResourceTarget).toEqual({
    apiVersion: 'v1',
    kind: 'Service',
    resource: 'services',
    name: 'web',
    namespace: 'shop',
  });
});

it('a failed read shows the error with an empty text and no validate or apply', async () => {
  answer('resources.capabilities', allowed);
  fail('resources.get', 'Failed to get Service "web": not found', 'K8S_NOT_FOUND');
  render(
    <TooltipProvider>
      <InspectorResourceEditor target={editTargetFor('Service', 'web', 'shop')} />
    </TooltipProvider>,
  );
  await screen.findByTestId('editor-notice-error');
  // The editor is made after the commit that shows the notice.
  await waitFor(() => expect(editorText()).toBe(''));
  expect(button('inspector-resource-editor-validate').disabled).toBe(true);
  expect(button('inspector-resource-editor-apply').disabled).toBe(true);
});
