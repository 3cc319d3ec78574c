'use client';

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { X } from 'lucide-react';
import { useEffect } from 'react';
import { cn } from '@/lib/cn';
import { useClusterStore, type KubeconfigTab } from '@/stores/cluster-store';
import { importDetected, importFromFiles, importFromPaste } from '../lib/import-actions';
import { selectedValidFiles, totalSelectedContexts, useImportDialog } from '../lib/import-dialog-store';
import { AutoTab } from './auto-tab';
import { BrowseTab } from './browse-tab';
import { ManageTab } from './manage-tab';
import { PasteTab } from './paste-tab';

function TabBar() {
  const active = useImportDialog((s) => s.activeTab);
  const setTab = useImportDialog((s) => s.setTab);
  const detected = useClusterStore((s) => s.detectedSystemConfigs.length);
  const files = useImportDialog((s) => s.discoveredFiles.length);
  const known = useClusterStore((s) => s.availableContexts.length);
  const tabs: Array<[KubeconfigTab, string, number | undefined]> = [
    ['auto', 'Auto-Detected (~/.kube)', detected > 0 ? detected : undefined],
    ['browse', 'Add via File / Folder', files > 0 ? files : undefined],
    ['paste', 'Paste Raw YAML', undefined],
    ['manage', 'Manage Clusters', known],
  ];
  return (
    <div role="tablist" className="flex gap-1 border-b px-4">
      {tabs.map(([id, label, count]) => (
        <button
          key={id}
          role="tab"
          type="button"
          data-testid={`kubeconfig-tab-${id}`}
          aria-selected={active === id}
          onClick={() => setTab(id)}
          className={cn(
            '-mb-px inline-flex h-9 items-center gap-1.5 border-b-2 px-2.5 text-[12px] transition-colors',
            active === id ? 'border-accent text-foreground' : 'border-transparent text-muted hover:text-foreground',
          )}
        >
          {label}
          {count !== undefined ? <span className="rounded bg-surface-hover px-1 text-[10px]">{count}</span> : null}
        </button>
      ))}
    </div>
  );
}

function MainButton() {
  const tab = useImportDialog((s) => s.activeTab);
  const busy = useImportDialog((s) => s.isSubmitting);
  const selectedDetected = useImportDialog((s) => s.selectedDetected.size);
  const files = useImportDialog((s) => s.discoveredFiles);
  const rawYaml = useImportDialog((s) => s.rawYaml);
  const close = useClusterStore((s) => s.closeKubeconfigModal);
  const validFiles = selectedValidFiles(files).length;

  let label: string;
  let disabled = busy;
  let run: () => unknown;
  if (tab === 'auto') {
    label = busy
      ? 'Importing...'
      : selectedDetected > 0
        ? `Import ${selectedDetected} Selected Cluster${selectedDetected > 1 ? 's' : ''}`
        : 'Select Clusters to Import';
    disabled ||= selectedDetected === 0;
    run = importDetected;
  } else if (tab === 'browse') {
    label = busy
      ? 'Validating & Importing...'
      : validFiles > 1
        ? `Import ${validFiles} Configs (${totalSelectedContexts(files)} Contexts)`
        : 'Import & Connect';
    disabled ||= validFiles === 0;
    run = importFromFiles;
  } else if (tab === 'paste') {
    label = busy ? 'Validating & Importing...' : 'Import YAML & Connect';
    disabled ||= !rawYaml.trim();
    run = importFromPaste;
  } else {
    label = 'Done';
    disabled = false;
    run = close;
  }
  return (
    <button
      type="button"
      data-testid="kubeconfig-main-action"
      disabled={disabled}
      onClick={() => void run()}
      className="h-8 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
    >
      {label}
    </button>
  );
}

// Runs detection each time the dialog opens and when the number of known
// contexts changes while it is open; lands on "auto" when detection finds
// contexts, none is known yet and the opener asked for no particular tab.
function useOpening(open: boolean) {
  const requested = useClusterStore((s) => s.kubeconfigModalTab);
  const known = useClusterStore((s) => s.availableContexts.length);
  useEffect(() => {
    if (open) useImportDialog.getState().setTab(requested);
  }, [open, requested]);
  useEffect(() => {
    if (!open) return;
    let live = true;
    void useClusterStore
      .getState()
      .detectSystemConfigs()
      .then((found) => {
        const noneKnown = useClusterStore.getState().availableContexts.length === 0;
        if (live && found.length > 0 && noneKnown && requested === 'browse') useImportDialog.getState().setTab('auto');
      });
    return () => {
      live = false;
    };
    // `requested` is read at the time of the detection, not a reason to run it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, known]);
}

export function KubeconfigDialog() {
  const open = useClusterStore((s) => s.isKubeconfigModalOpen);
  const close = useClusterStore((s) => s.closeKubeconfigModal);
  const tab = useImportDialog((s) => s.activeTab);
  const errorMsg = useImportDialog((s) => s.errorMsg);
  useOpening(open);

  const returnFocus = useReturnFocus(open);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 backdrop-dim backdrop-blur-sm" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="kubeconfig-dialog"
          aria-describedby={undefined}
          className="glass-panel fixed top-1/2 left-1/2 z-50 flex max-h-[88vh] w-[min(760px,94vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl"
        >
          <div className="flex items-start justify-between gap-3 px-4 pt-4 pb-3">
            <div>
              <Dialog.Title className="text-[15px] font-semibold">Kubeconfig &amp; Cluster Management</Dialog.Title>
              <p className="text-[12px] text-muted">
                Scan system directories (~/.kube), import files, select folders, or paste YAML configurations
              </p>
            </div>
            <div className="flex items-center gap-2 text-[11px] text-muted">
              <span>Esc to close</span>
              <Dialog.Close aria-label="Close dialog" className="rounded p-1 hover:bg-surface-hover">
                <X className="size-4" />
              </Dialog.Close>
            </div>
          </div>
          <TabBar />
          <div className="min-h-0 flex-1 overflow-y-auto p-4">
            {errorMsg ? (
              <div
                role="alert"
                data-testid="kubeconfig-error"
                className="mb-3 flex items-start justify-between gap-2 rounded-md border border-rose-500/40 bg-rose-500/10 px-3 py-2 text-[12px] text-rose-500"
              >
                <span>{errorMsg}</span>
                <button
                  type="button"
                  aria-label="Dismiss"
                  onClick={() => useImportDialog.getState().set({ errorMsg: null })}
                >
                  <X className="size-3.5" />
                </button>
              </div>
            ) : null}
            {tab === 'auto' ? (
              <AutoTab />
            ) : tab === 'browse' ? (
              <BrowseTab />
            ) : tab === 'paste' ? (
              <PasteTab />
            ) : (
              <ManageTab />
            )}
          </div>
          <div className="flex items-center justify-between gap-3 border-t px-4 py-3">
            <span className="text-[11px] text-muted">
              ~/.kube multi-config engine • Isolated in ~/.lumavane/clusters
            </span>
            <div className="flex gap-2">
              <Dialog.Close className="h-8 rounded-md border bg-surface px-3 text-[12px] hover:bg-surface-hover">
                Cancel
              </Dialog.Close>
              <MainButton />
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
