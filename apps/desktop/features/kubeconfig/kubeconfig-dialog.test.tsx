import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { TooltipProvider } from '@/components/ui/tooltip';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, deferred, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { context } from '@/stores/cluster/testing/fixtures';
import { KubeconfigDialog } from './components/kubeconfig-dialog';
import { useImportDialog } from './lib/import-dialog-store';

const initialDialog = useImportDialog.getState();
const entry = (name: string) => ({ ...context(name), status: 'connected' as const, latencyMs: 0 });

beforeEach(() => {
  resetFakeTransport();
  Object.values(toast).forEach((f) => f.mockReset());
  useImportDialog.setState(initialDialog, true);
  useClusterStore.setState({ ...initialClusterFields(), isKubeconfigModalOpen: true });
  answer('clusters.detectSystemConfigs', { discoveredFiles: [], contexts: [] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(cleanup);

// jsdom's files cannot be read as text.
const textFile = (text: string, name: string) => Object.assign(new File([text], name), { text: async () => text });

const open = (tab: 'auto' | 'browse' | 'paste' | 'manage') => {
  useClusterStore.setState({ kubeconfigModalTab: tab });
  render(
    <TooltipProvider>
      <KubeconfigDialog />
    </TooltipProvider>,
  );
};

describe('the kubeconfig dialog', () => {
  it('lands on "auto" with no known context and one detected', async () => {
    answer('clusters.detectSystemConfigs', {
      discoveredFiles: ['/home/u/.kube/config'],
      contexts: [
        {
          contextName: 'kind-dev',
          clusterName: 'c',
          server: 'https://127.0.0.1:6443',
          user: 'u',
          provider: 'kind',
          authType: 'certificate',
          filePath: '/home/u/.kube/config',
          fileName: 'config',
          isImported: false,
        },
      ],
    });
    open('browse');
    await screen.findByText('Auto-Detected System Clusters');
    expect(screen.getByText('kind-dev')).toBeTruthy();
  });

  it('names the files the detected contexts are read from, not an example path', async () => {
    const detected = (contextName: string, filePath: string, isImported = false) => ({
      contextName,
      clusterName: 'c',
      server: 'https://127.0.0.1:6443',
      user: 'u',
      provider: 'kind',
      authType: 'certificate',
      filePath,
      fileName: filePath.split('/').at(-1)!,
      isImported,
    });
    answer('clusters.detectSystemConfigs', {
      discoveredFiles: ['/home/u/.kube/config', '/home/u/.kube/kubeconfig', '/srv/kc.yaml'],
      contexts: [
        detected('a', '/home/u/.kube/config'),
        detected('b', '/home/u/.kube/config'),
        detected('c', '/srv/kc.yaml'),
        // Imported already: its file is not where the waiting ones are.
        detected('d', '/home/u/.kube/kubeconfig', true),
      ],
    });
    useClusterStore.setState({ availableContexts: [entry('known')] });
    open('browse');
    const files = await screen.findByTestId('kubeconfig-detected-files');
    expect(files.textContent).toBe('/home/u/.kube/config');
    expect(files.parentElement!.textContent).toContain(
      '3 cluster context(s) were found in the standard OS paths (in /home/u/.kube/config and 1 more file).',
    );
  });

  it('refuses pasted text without a contexts section and sends nothing', async () => {
    open('paste');
    fireEvent.change(screen.getByTestId('kubeconfig-paste-input'), { target: { value: 'clusters: []\n' } });
    fireEvent.click(screen.getByTestId('kubeconfig-main-action'));
    expect((await screen.findByTestId('kubeconfig-error')).textContent).toContain(
      "Pasted YAML does not appear to be a valid kubeconfig (missing 'clusters' or 'contexts' section).",
    );
    expect(callsOf('clusters.importKubeconfig')).toEqual([]);
  });

  it('counts two selected files with two and no context names as three contexts', async () => {
    open('browse');
    const files = [
      textFile('clusters:\ncontexts:\n- name: a\n- name: b\n', 'two.yaml'),
      textFile('apiVersion: v1\nkind: Config\nclusters: []\n', 'none.yaml'),
    ];
    fireEvent.change(screen.getByTestId('kubeconfig-file-input'), { target: { files } });
    await waitFor(() =>
      expect(screen.getByTestId('kubeconfig-main-action').textContent).toBe('Import 2 Configs (3 Contexts)'),
    );
  });

  it('a batch import names what it imported and each skipped file with its reason', async () => {
    answer('clusters.importKubeconfig', {
      success: true,
      importedContexts: ['a', 'b'],
      activeContext: 'a',
      savedPath: '/data/two_1_0.kubeconfig',
      totalContexts: 2,
      failedItems: [{ item: 'broken', error: 'invalid kubeconfig YAML format: bad indentation' }],
    });
    open('browse');
    const files = [
      textFile('clusters:\ncontexts:\n- name: a\n- name: b\n', 'two.yaml'),
      textFile('clusters:\ncontexts:\n- name: c\n', 'broken.yaml'),
    ];
    fireEvent.change(screen.getByTestId('kubeconfig-file-input'), { target: { files } });
    await waitFor(() => expect(screen.getByTestId('kubeconfig-main-action').textContent).toContain('Import 2 Configs'));
    fireEvent.click(screen.getByTestId('kubeconfig-main-action'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledTimes(1));
    expect(toast.success).toHaveBeenCalledWith("Batch imported 1 config (2 contexts)! Active: 'a'", {
      description: 'two',
    });
    expect(toast.error).toHaveBeenCalledWith('1 config was not imported', {
      description: 'broken: invalid kubeconfig YAML format: bad indentation',
    });
  });

  it('an import failure stays in the dialog with a banner and one toast', async () => {
    fail('clusters.importKubeconfig', 'invalid kubeconfig YAML format: mapping values are not allowed');
    open('paste');
    fireEvent.change(screen.getByTestId('kubeconfig-paste-input'), { target: { value: 'clusters:\ncontexts:\n' } });
    fireEvent.click(screen.getByTestId('kubeconfig-main-action'));
    expect((await screen.findByTestId('kubeconfig-error')).textContent).toContain('invalid kubeconfig YAML format');
    expect(toast.error).toHaveBeenCalledWith(
      'Import failed: invalid kubeconfig YAML format: mapping values are not allowed',
    );
    expect(useClusterStore.getState().isKubeconfigModalOpen).toBe(true);
  });

  it('says a context was removed only once the engine removed it', async () => {
    useClusterStore.setState({ availableContexts: [entry('a'), entry('b')], currentContext: 'a' });
    const removal = deferred();
    answer('clusters.deleteContext', () => removal.promise);
    answer('clusters.listContexts', { currentContext: 'a', contexts: [context('a')] });
    open('manage');
    fireEvent.click(screen.getAllByLabelText('Remove this context')[1]!);
    fireEvent.click(screen.getByTestId('kubeconfig-confirm-yes'));
    await act(async () => {});
    expect(toast.success).not.toHaveBeenCalled();
    await act(async () => removal.reject(new Error('permission denied')));
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith('Failed to delete context: permission denied');
  });

  it('says the store was cleared only when it was', async () => {
    useClusterStore.setState({ availableContexts: [entry('a')], currentContext: 'a' });
    answer('clusters.clearAll', { success: true });
    open('manage');
    fireEvent.click(screen.getByText('Reset All Clusters (Clean Slate)'));
    fireEvent.click(screen.getByTestId('kubeconfig-confirm-yes'));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('All cluster configs removed. Clean slate ready.'));
  });

  it('confirms a switch only when it succeeded', async () => {
    useClusterStore.setState({ availableContexts: [entry('a'), entry('b')], currentContext: 'a' });
    fail('clusters.switchContext', "context 'b' does not exist in kubeconfig", 'K8S_NOT_FOUND');
    open('manage');
    fireEvent.click(screen.getByTestId('manage-context-b'));
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    expect(toast.info).not.toHaveBeenCalled();
  });
});
