// Rules the workload screens share on top of the frame: the ready ratio
// used for sorting and tinting, and "View Pods", which narrows the Pods
// screen to a workload's selector.

import { toast } from 'sonner';
import { selectorToText } from '@/features/workloads/lib/pod-health';
import { useClusterStore } from '@/stores/cluster-store';
import { useTabStore } from '@/stores/tab-store';

// A desired count of 0 counts as fully ready.
export function readyRatio(ready: number, desired: number): number {
  return desired === 0 ? 1 : ready / desired;
}

export const compareReady = (a: { ready: number; desired: number }, b: { ready: number; desired: number }): number =>
  readyRatio(a.ready, a.desired) - readyRatio(b.ready, b.desired);

export function readyTone(ready: number, desired: number): 'plain' | 'critical' | 'warning' {
  const ratio = readyRatio(ready, desired);
  if (ratio >= 1) return 'plain';
  return ratio === 0 ? 'critical' : 'warning';
}

export interface WorkloadRef {
  kind: string;
  name: string;
  namespace: string;
  selector?: Record<string, string> | null;
}

export function viewPods({ kind, name, namespace, selector }: WorkloadRef) {
  const text = selectorToText(selector);
  const store = useClusterStore.getState();
  store.setCurrentNamespace(namespace);
  store.setPodNodeFilter(null);
  store.setPodLabelFilter(text === '' ? null : text, `${kind}: ${name}`);
  void store.loadPods(namespace);
  useTabStore.getState().openTab({ id: 'pods', title: 'Pods', closable: true });
  toast.info(
    text === '' ? `Opened pods in namespace '${namespace}'` : `Filtered pods by ${kind.toLowerCase()} '${name}'`,
  );
}
