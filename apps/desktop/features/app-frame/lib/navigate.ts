import { useClusterStore } from '@/stores/cluster-store';
import { overviewTab, useTabStore } from '@/stores/tab-store';

// The card ids the frame scrolls to on the overview.
export const WARNING_EVENTS_CARD = 'cluster-warning-events-card';
export const NODES_SECTION = 'cluster-nodes-section';
export const OVERVIEW_TOP = 'cluster-overview-top';

const SCROLL_DELAY_MS = 150;

// Opens the overview and, once it has drawn, scrolls one of its cards into view.
export function showOnOverview(elementId: string, block: ScrollLogicalPosition = 'start') {
  useTabStore.getState().openTab(overviewTab);
  setTimeout(() => {
    document.getElementById(elementId)?.scrollIntoView({ behavior: 'smooth', block });
  }, SCROLL_DELAY_MS);
}

// Opens the Pods tab for the current namespace and loads its pods.
export function openPods() {
  const namespace = useClusterStore.getState().currentNamespace || 'all';
  useTabStore.getState().openTab({
    id: 'pods',
    title: namespace !== 'all' ? `Pods (${namespace})` : 'Pods',
    closable: true,
  });
  void useClusterStore.getState().loadPods(namespace);
}
