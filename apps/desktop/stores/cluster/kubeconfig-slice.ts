// Import, detection, removal and clearing of kubeconfig contexts, and the
// repair of a context's API-server address.

import { confirmed } from './confirmed';
import { toast } from 'sonner';
import { rpc } from '@/lib/engine-api';
import { resetToContext } from './context-reset';
import { messageOf } from './scope';
import type { ImportKubeconfigResult } from '@/lib/engine-api';
import type { GetState, KubeconfigActions, SetState } from './state';
import { failureText } from '@/lib/errors/failure-text';

// An import the engine confirmed: the contexts are reloaded, `refresh` runs,
// the imported context becomes current and the dialog closes.
async function confirmedImport(
  set: SetState,
  get: GetState,
  call: () => Promise<ImportKubeconfigResult>,
  unconfirmed: string,
  refresh?: () => Promise<unknown>,
): Promise<ImportKubeconfigResult> {
  set({ isLoading: true });
  try {
    const answer = await call();
    if (answer.success !== true) throw new Error(unconfirmed);
    await get().loadContexts();
    await refresh?.();
    if (answer.activeContext) await get().switchContext(answer.activeContext);
    set({ isKubeconfigModalOpen: false, isLoading: false });
    return answer;
  } catch (error) {
    set({ isLoading: false });
    throw error;
  }
}

export const kubeconfigSlice = (set: SetState, get: GetState): KubeconfigActions => ({
  importKubeconfig: (params) =>
    confirmedImport(
      set,
      get,
      () => rpc('clusters.importKubeconfig', params),
      'Kubeconfig import returned unconfirmed status',
    ),

  detectSystemConfigs: async () => {
    set({ isDetectingConfigs: true });
    try {
      const answer = await rpc('clusters.detectSystemConfigs');
      const contexts = answer.contexts ?? [];
      set({ detectedSystemConfigs: contexts, isDetectingConfigs: false });
      return contexts;
    } catch (error) {
      console.error('[ClusterStore] Failed to detect system kubeconfigs:', error);
      set({ detectedSystemConfigs: [], isDetectingConfigs: false });
      return [];
    }
  },

  // Detection runs again after the import, so the rows show as added.
  importDetectedContexts: (items) =>
    confirmedImport(
      set,
      get,
      () => rpc('clusters.importDetected', { contexts: items }),
      'Import failed to confirm context registration',
      () => get().detectSystemConfigs(),
    ),

  deleteContext: async (name) => {
    try {
      confirmed('clusters.deleteContext', await rpc('clusters.deleteContext', { contextName: name }));
    } catch (error) {
      console.error('Failed to delete context:', error);
      toast.error(failureText('Failed to delete context', error));
      return false;
    }
    await get().loadContexts();
    return true;
  },

  clearAllContexts: async () => {
    try {
      confirmed('clusters.clearAll', await rpc('clusters.clearAll'));
    } catch (error) {
      console.error('Failed to clear contexts:', error);
      toast.error(failureText('Failed to clear contexts', error));
      return { ok: false, message: messageOf(error) };
    }
    resetToContext(set, get, '', { availableContexts: [] });
    return { ok: true };
  },

  updateEndpoint: async (contextName, newServer, insecure) => {
    try {
      confirmed('clusters.updateEndpoint', await rpc('clusters.updateEndpoint', { contextName, newServer, insecure }));
    } catch (error) {
      console.error('Failed to update endpoint:', error);
      toast.error(failureText('Failed to update endpoint', error));
      throw error;
    }
    toast.success(`Updated endpoint for '${contextName}' to ${newServer}`);
    await get().loadContexts();
    if (contextName === get().currentContext) await get().diagnoseContext(contextName);
  },
});
