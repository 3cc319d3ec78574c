// What the All Clusters view's buttons do: refresh the snapshot, and switch
// to a cluster and open its overview.

import { toast } from 'sonner';
import { useClusterStore } from '@/stores/cluster-store';
import { useFleetStore } from '@/stores/fleet-store';
import { overviewTab, useTabStore } from '@/stores/tab-store';
import { refreshedToast } from './fleet-rules';

export async function refreshFleet(): Promise<void> {
  const snapshot = await useFleetStore.getState().loadFleetOverview(true);
  if (snapshot) toast.success(refreshedToast(snapshot.totals.total));
  else toast.error('Unable to refresh cluster overviews');
}

export const retryFleet = (): void => void useFleetStore.getState().loadFleetOverview(true);

// The switch's own outcome decides: the store names the new context at once,
// before the engine has answered, so its current context proves nothing.
export async function openCluster(name: string): Promise<void> {
  const openOverview = () => useTabStore.getState().openTab(overviewTab);
  const store = useClusterStore.getState();
  if (name === store.currentContext) {
    openOverview();
    return;
  }
  const outcome = await store.switchContext(name);
  if (outcome.ok && useClusterStore.getState().currentContext === name) {
    toast.success(`Switched to ${name}`);
    openOverview();
  } else {
    toast.error(`Could not switch to ${name}`);
  }
}
