// Network observability, Cilium resources and Hubble flows. Loads never
// reject: a failure is logged and turned into state, and an answer for a
// context that is no longer current is dropped.

import { rpc } from '@/lib/engine-api';
import type { NetworkActions } from './network-state';
import { diagnosisInFlight } from './diagnoses';
import { messageOf, narrowedScope, selectionParam } from './scope';
import type { GetState, SetState } from './state';

type NetworkLoaders = Pick<NetworkActions, 'loadCiliumResources' | 'loadNetworkObservability' | 'loadHubbleFlows'>;

export const networkSlice = (set: SetState, get: GetState): NetworkLoaders => ({
  loadCiliumResources: async (namespace, contextName) => {
    const context = contextName || get().currentContext;
    if (!context) {
      set({ ciliumResources: null, isCiliumLoading: false });
      return;
    }
    set({ isCiliumLoading: true });
    const current = () => get().currentContext === context;
    try {
      const answer = await rpc('cilium.list', {
        contextName: context,
        namespace: selectionParam(get(), context, namespace ?? get().currentNamespace),
      });
      if (current()) set({ ciliumResources: answer, isCiliumLoading: false, hasLoadedCiliumOnce: true });
    } catch (error) {
      console.warn('[ClusterStore] Failed to load Cilium resources:', error);
      if (current()) set({ ciliumResources: null, isCiliumLoading: false, hasLoadedCiliumOnce: true });
    }
  },

  loadNetworkObservability: async (contextName) => {
    const context = contextName || get().currentContext;
    if (!context) {
      set({
        networkObservability: null,
        isNetworkObservabilityLoading: false,
        hasLoadedNetworkObservabilityOnce: false,
        networkObservabilityError: null,
      });
      return;
    }
    set({ isNetworkObservabilityLoading: true, networkObservabilityError: null });
    // Cluster-wide, except for an identity that may not list all
    // namespaces: its own namespace, once the diagnosis says which.
    await diagnosisInFlight(context);
    const own = narrowedScope(get(), context, get().currentNamespace)?.namespace;
    const current = () => get().currentContext === context;
    try {
      const answer = await rpc('networking.observability', {
        contextName: context,
        ...(own !== undefined && { namespace: own }),
      });
      if (current())
        set({
          networkObservability: answer ?? null,
          isNetworkObservabilityLoading: false,
          hasLoadedNetworkObservabilityOnce: true,
          networkObservabilityError: null,
        });
    } catch (error) {
      console.warn('[ClusterStore] Failed to load network observability:', error);
      if (current())
        set({
          networkObservability: null,
          isNetworkObservabilityLoading: false,
          hasLoadedNetworkObservabilityOnce: true,
          networkObservabilityError: messageOf(error),
        });
    }
  },

  loadHubbleFlows: async (number = 50) => {
    const { currentContext: context, currentNamespace } = get();
    set({ isHubbleFlowsLoading: true, hubbleFlowsError: null });
    // Flows of a context the user has left would be shown as the new one's.
    const current = () => get().currentContext === context;
    try {
      const answer = await rpc('cilium.hubbleFlows', {
        contextName: context,
        namespace: selectionParam(get(), context, currentNamespace),
        number,
      });
      if (current()) set({ hubbleFlows: answer.flows ?? [], isHubbleFlowsLoading: false });
    } catch (error) {
      if (current()) set({ isHubbleFlowsLoading: false, hubbleFlowsError: messageOf(error) });
    }
  },
});
