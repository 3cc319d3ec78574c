// The GitOps Drift view's state while it is shown: the source folder, the
// last report, the selection with its permission check, and the apply
// sequence (permission check, dry run, then the real apply, each asked for).

import { toast } from 'sonner';
import { createStore } from 'zustand/vanilla';
import { rpc, type DriftReport, type DriftRow, type ResourceCapabilities } from '@/lib/engine-api';
import { messageOf } from '@/stores/cluster/scope';
import { applyAllowed, countWord, firstSelection, needsCapabilities, refusalReason, rowKey } from './drift-rules';
import { chooseFolder, hasNativeDialogs } from './native-folder';
import { readRecentPaths, readSourcePath, rememberPath, writeSourcePath } from './source-paths';

export interface DriftState {
  path: string;
  recentPaths: string[];
  report: DriftReport | null;
  // The context the report compared; its rows are applied there only.
  reportContext: string;
  selectedKey: string | null;
  isScanning: boolean;
  isApplying: boolean;
  dragActive: boolean;
  error: string | null;
  applyError: string | null;
  confirming: boolean;
  capabilities: ResourceCapabilities | null;
  capabilityError: string | null;
  manualOpen: boolean;

  setPath: (path: string) => void;
  toggleManual: () => void;
  setDragActive: (active: boolean) => void;
  scan: (path?: string) => Promise<void>;
  scanRecent: (path: string) => Promise<void>;
  pickFolder: () => Promise<void>;
  select: (key: string) => void;
  checkCapabilities: () => Promise<void>;
  askToApply: () => void;
  cancelApply: () => void;
  apply: () => Promise<void>;
  // The context changed: the report, its selection and questions go.
  resetReport: () => void;
}

export type DriftStore = ReturnType<typeof createDriftStore>;

export const selectedRow = (s: Pick<DriftState, 'report' | 'selectedKey'>): DriftRow | null =>
  (s.selectedKey && s.report?.resources?.find((r) => rowKey(r) === s.selectedKey)) || null;

const withNamespace = <T extends object>(params: T, namespace: string | undefined) =>
  namespace ? { ...params, namespace } : params;

// `currentContext` is read at each call, so every request names the context shown.
export const createDriftStore = (currentContext: () => string) =>
  createStore<DriftState>()((set, get) => {
    // A permission answer for an earlier selection is dropped.
    let capabilityAsk = 0;

    return {
      path: readSourcePath(),
      recentPaths: readRecentPaths(),
      report: null,
      reportContext: '',
      selectedKey: null,
      isScanning: false,
      isApplying: false,
      dragActive: false,
      error: null,
      applyError: null,
      confirming: false,
      capabilities: null,
      capabilityError: null,
      manualOpen: false,

      setPath: (path) => {
        set({ path });
        writeSourcePath(path);
      },
      toggleManual: () => set((s) => ({ manualOpen: !s.manualOpen })),
      setDragActive: (dragActive) => set({ dragActive }),

      scan: async (given) => {
        const path = (given ?? get().path).trim();
        const context = currentContext();
        if (!context) {
          set({ error: 'No Kubernetes context is selected.' });
          return;
        }
        if (!path) {
          set({ error: 'Enter a local repository or manifest directory path.' });
          return;
        }
        set({ isScanning: true, error: null, applyError: null, confirming: false });
        try {
          const report = await rpc('gitops.scan', { contextName: context, path });
          // A scan of a context the user has left is not shown.
          if (currentContext() !== context) return;
          get().setPath(path);
          set({
            report,
            reportContext: context,
            selectedKey: firstSelection(report),
            recentPaths: rememberPath(get().recentPaths, path),
          });
          toast.success(`Scanned ${countWord(report.total, 'manifest')}`);
        } catch (error) {
          if (currentContext() === context) set({ report: null, selectedKey: null, error: messageOf(error) });
        } finally {
          set({ isScanning: false });
        }
        await get().checkCapabilities();
      },

      scanRecent: (path) => {
        get().setPath(path);
        set({ error: null });
        return get().scan(path);
      },

      pickFolder: async () => {
        set({ manualOpen: true });
        if (!hasNativeDialogs()) {
          toast.info(
            'The native folder picker is available in the desktop app. Enter a path manually in the browser preview.',
          );
          return;
        }
        let picked: string | null;
        try {
          picked = await chooseFolder('Choose a GitOps repository');
        } catch (error) {
          set({ error: (error instanceof Error && error.message) || 'Unable to open the folder picker.' });
          return;
        }
        if (picked && picked.trim()) {
          get().setPath(picked);
          await get().scan(picked);
        }
      },

      select: (key) => {
        set({ selectedKey: key, confirming: false, applyError: null });
        void get().checkCapabilities();
      },

      checkCapabilities: async () => {
        const ask = ++capabilityAsk;
        set({ capabilities: null, capabilityError: null });
        const row = selectedRow(get());
        const context = get().reportContext;
        if (!row || !context || context !== currentContext() || !needsCapabilities(row)) return;
        try {
          const capabilities = await rpc(
            'resources.capabilities',
            withNamespace(
              {
                contextName: context,
                apiVersion: row.apiVersion,
                kind: row.kind,
                resource: row.resource,
                name: row.name,
              },
              row.namespace,
            ),
          );
          if (ask === capabilityAsk) set({ capabilities });
        } catch (error) {
          if (ask === capabilityAsk) set({ capabilityError: messageOf(error) });
        }
      },

      resetReport: () => {
        capabilityAsk += 1;
        set({
          report: null,
          reportContext: '',
          selectedKey: null,
          isApplying: false,
          error: null,
          applyError: null,
          confirming: false,
          capabilities: null,
          capabilityError: null,
        });
      },

      askToApply: () => set({ confirming: true }),
      cancelApply: () => set({ confirming: false }),

      apply: async () => {
        const row = selectedRow(get());
        const context = get().reportContext;
        if (!row || !context) return;
        if (context !== currentContext()) {
          set({ applyError: `This report compared '${context}'; scan again for '${currentContext()}'.` });
          return;
        }
        if (!applyAllowed(row, get().capabilities)) {
          set({ applyError: refusalReason(row, get().capabilities) });
          return;
        }
        set({ isApplying: true, applyError: null });
        const params = (dryRun: boolean) =>
          withNamespace(
            { contextName: context, yaml: row.desiredYaml, resource: row.resource, name: row.name, dryRun },
            row.namespace,
          );
        try {
          // The dry run lets the API server validate first; only then the real write.
          await rpc('resources.apply', params(true));
          const applied = await rpc('resources.apply', params(false));
          toast.success(`${applied.kind} ${applied.name} ${applied.created ? 'created' : 'updated'}`);
          set({ confirming: false, isApplying: false });
          await get().scan();
        } catch (error) {
          set({ applyError: messageOf(error) });
          toast.error('Failed to apply drift');
        } finally {
          set({ isApplying: false });
        }
      },
    };
  });
