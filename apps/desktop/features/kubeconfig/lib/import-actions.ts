// The dialog's three imports: selected files, pasted text and detected
// contexts. Each reports its outcome in the dialog (banner and toast).

import { toast } from 'sonner';
import type { ImportKubeconfigResult } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { detectedKey, selectedValidFiles, useImportDialog } from './import-dialog-store';
import { importOutcome } from './import-outcome';
import { withoutExtension } from './kubeconfig-text';
import { failureText } from '@/lib/errors/failure-text';

const dialog = () => useImportDialog.getState();

function failed(error: unknown, fallback: string) {
  console.error('Import error:', error);
  const message = (error instanceof Error && error.message) || fallback;
  dialog().set({ errorMsg: message });
  toast.error(failureText('Import failed', message));
}

const contextCount = (names: string[] | null) => names?.length ?? 0;

// The store has switched to the active context and diagnosed it by now.
function tellOutcome(answer: ImportKubeconfigResult) {
  const state = useClusterStore.getState();
  const status = state.currentContext === answer.activeContext ? state.connectionStatus : 'offline';
  const outcome = importOutcome(contextCount(answer.importedContexts), answer.activeContext, status);
  if (outcome.tone === 'success') toast.success(outcome.title);
  else toast.warning(outcome.title, { description: state.diagnosticResult?.remediation });
}

// What a batch import wrote and what it skipped, each skipped item with the
// engine's reason. The engine names an item by the name it was sent with.
function reportBatch(sent: string[], answer: ImportKubeconfigResult) {
  const failed = answer.failedItems ?? [];
  const imported = [...sent];
  for (const item of failed) {
    const at = imported.indexOf(item.item);
    if (at >= 0) imported.splice(at, 1);
  }
  const configs = imported.length === 1 ? 'config' : 'configs';
  toast.success(
    `Batch imported ${imported.length} ${configs} (${contextCount(answer.importedContexts)} contexts)! Active: '${answer.activeContext}'`,
    { description: imported.join(', ') },
  );
  reportSkipped(answer, 'config');
}

function reportSkipped(answer: ImportKubeconfigResult, noun: string) {
  const failed = answer.failedItems ?? [];
  if (failed.length === 0) return;
  toast.error(`${failed.length} ${noun}${failed.length === 1 ? ' was' : 's were'} not imported`, {
    description: failed.map((f) => `${f.item}: ${f.error}`).join('\n'),
  });
}

export async function importFromFiles() {
  const files = selectedValidFiles(dialog().discoveredFiles);
  if (files.length === 0) {
    dialog().set({ errorMsg: 'Please select at least one valid kubeconfig to import.' });
    return;
  }
  dialog().set({ isSubmitting: true, errorMsg: null });
  try {
    const store = useClusterStore.getState();
    if (files.length === 1) {
      const only = files[0]!;
      const alias = dialog().singleAliasName.trim() || withoutExtension(only.name);
      const answer = await store.importKubeconfig({ rawYaml: only.rawYaml, name: alias });
      toast.success(`Imported ${contextCount(answer.importedContexts)} context(s)! Active: '${answer.activeContext}'`);
    } else {
      const names = files.map((f) => withoutExtension(f.name));
      const answer = await store.importKubeconfig({
        files: files.map((f, i) => ({ rawYaml: f.rawYaml, name: names[i]! })),
      });
      reportBatch(names, answer);
    }
    dialog().clearFiles();
  } catch (error) {
    failed(error, 'Invalid configuration');
  } finally {
    dialog().set({ isSubmitting: false });
  }
}

export async function importFromPaste() {
  const text = dialog().rawYaml;
  if (!text.trim()) {
    dialog().set({ errorMsg: 'Please paste your kubeconfig YAML before importing.' });
    return;
  }
  if (!text.includes('clusters') || !text.includes('contexts')) {
    dialog().set({
      errorMsg: "Pasted YAML does not appear to be a valid kubeconfig (missing 'clusters' or 'contexts' section).",
    });
    return;
  }
  dialog().set({ isSubmitting: true, errorMsg: null });
  try {
    const alias = dialog().clusterName.trim();
    const answer = await useClusterStore
      .getState()
      .importKubeconfig({ rawYaml: text.trim(), ...(alias && { name: alias }) });
    tellOutcome(answer);
    dialog().set({ rawYaml: '', clusterName: '' });
  } catch (error) {
    failed(error, 'Invalid configuration');
  } finally {
    dialog().set({ isSubmitting: false });
  }
}

export async function importDetected(only?: { filePath: string; contextName: string }) {
  const { selectedDetected, overrideEndpoints } = dialog();
  const detected = useClusterStore.getState().detectedSystemConfigs;
  const chosen = only ? [only] : detected.filter((c) => selectedDetected.has(detectedKey(c)));
  if (chosen.length === 0) return;
  const items = chosen.map((c) => ({
    contextName: c.contextName,
    filePath: c.filePath,
    overrideServer: overrideEndpoints[detectedKey(c)] ?? '',
  }));
  dialog().set({ isSubmitting: true, errorMsg: null });
  try {
    const answer = await useClusterStore.getState().importDetectedContexts(items);
    tellOutcome(answer);
    reportSkipped(answer, 'context');
    dialog().set({ selectedDetected: new Set() });
  } catch (error) {
    failed(error, 'Unknown error');
  } finally {
    dialog().set({ isSubmitting: false });
  }
}
