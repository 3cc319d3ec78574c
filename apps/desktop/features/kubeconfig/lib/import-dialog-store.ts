// The import dialog's own state. It outlives the dialog (files picked,
// text pasted and selections made stay while the page lives) and belongs to
// no other view.

import { create } from 'zustand';
import type { KubeconfigTab } from '@/stores/cluster-store';
import { readKubeconfigFiles, withoutExtension, type DiscoveredFile, type PickedFile } from './kubeconfig-text';

export interface ImportDialogState {
  activeTab: KubeconfigTab;
  selectedDetected: ReadonlySet<string>;
  overrideEndpoints: Readonly<Record<string, string>>;
  discoveredFiles: DiscoveredFile[];
  folderName: string;
  singleAliasName: string;
  isDragging: boolean;
  isReadingFiles: boolean;
  rawYaml: string;
  clusterName: string;
  isSubmitting: boolean;
  errorMsg: string | null;
  setTab: (tab: KubeconfigTab) => void;
  set: (update: Partial<ImportDialogState>) => void;
  toggleDetected: (key: string) => void;
  setOverride: (key: string, text: string) => void;
  readFiles: (files: PickedFile[], folderName: string) => Promise<void>;
  toggleFile: (id: string) => void;
  removeFile: (id: string) => void;
  clearFiles: () => void;
}

export const detectedKey = (c: { filePath: string; contextName: string }) => `${c.filePath}::${c.contextName}`;

export const useImportDialog = create<ImportDialogState>()((set) => ({
  activeTab: 'browse',
  selectedDetected: new Set(),
  overrideEndpoints: {},
  discoveredFiles: [],
  folderName: '',
  singleAliasName: '',
  isDragging: false,
  isReadingFiles: false,
  rawYaml: '',
  clusterName: '',
  isSubmitting: false,
  errorMsg: null,
  // Selecting a tab clears the error of the one before.
  setTab: (activeTab) => set({ activeTab, errorMsg: null }),
  set: (update) => set(update),
  toggleDetected: (key) =>
    set((s) => {
      const next = new Set(s.selectedDetected);
      if (!next.delete(key)) next.add(key);
      return { selectedDetected: next };
    }),
  setOverride: (key, text) => set((s) => ({ overrideEndpoints: { ...s.overrideEndpoints, [key]: text } })),
  readFiles: async (files, folderName) => {
    set({ isReadingFiles: true, errorMsg: null });
    const found = await readKubeconfigFiles(files);
    if (found.length === 0) {
      set({
        isReadingFiles: false,
        discoveredFiles: [],
        errorMsg: 'No valid Kubeconfig files were found in the selected location.',
      });
      return;
    }
    set({
      isReadingFiles: false,
      discoveredFiles: found,
      folderName,
      ...(found.length === 1 && { singleAliasName: withoutExtension(found[0]!.name) }),
    });
  },
  toggleFile: (id) =>
    set((s) => ({
      discoveredFiles: s.discoveredFiles.map((f) => (f.id === id && f.isValid ? { ...f, selected: !f.selected } : f)),
    })),
  removeFile: (id) => set((s) => ({ discoveredFiles: s.discoveredFiles.filter((f) => f.id !== id) })),
  clearFiles: () => set({ discoveredFiles: [], folderName: '', singleAliasName: '' }),
}));

export const selectedValidFiles = (files: readonly DiscoveredFile[]) => files.filter((f) => f.selected && f.isValid);
export const totalSelectedContexts = (files: readonly DiscoveredFile[]) =>
  selectedValidFiles(files).reduce((sum, f) => sum + Math.max(1, f.contexts.length), 0);
