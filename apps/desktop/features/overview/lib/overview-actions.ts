import { toast } from 'sonner';
import type { OverviewNode, PodSummary } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { useTabStore } from '@/stores/tab-store';
import { isScoped } from './overview-rules';
import { findPod, podNameOf, type WarningEvent } from './warning-events';

const store = () => useClusterStore.getState();
const tabs = () => useTabStore.getState();

export function openPodsView() {
  const ns = store().currentNamespace;
  const scoped = isScoped(ns);
  tabs().openTab({ id: 'pods', title: scoped ? `Pods (${ns})` : 'Pods', closable: true });
  void store().loadPods(scoped ? ns : 'all');
  toast.info(
    scoped
      ? `Showing pods in namespace '${ns}'`
      : `Showing all ${store().clusterOverview?.totalPods ?? 0} pods across namespaces`,
  );
}

export function openControllerPods(ns: string) {
  store().setCurrentNamespace(ns);
  tabs().openTab({ id: 'pods', title: `Pods (${ns})`, closable: true });
  void store().loadPods(ns);
}

export function openStatefulSets(ns: string) {
  store().setCurrentNamespace(ns);
  tabs().openTab({ id: 'statefulsets', title: ns === 'all' ? 'StatefulSets' : `StatefulSets (${ns})`, closable: true });
  void store().loadStatefulSets(ns);
}

export function openDaemonSets(ns: string) {
  store().setCurrentNamespace(ns);
  tabs().openTab({ id: 'daemonsets', title: ns === 'all' ? 'DaemonSets' : `DaemonSets (${ns})`, closable: true });
  void store().loadDaemonSets(ns);
}

const nodeFields = [
  'name',
  'status',
  'roles',
  'version',
  'architecture',
  'internalIP',
  'podCIDR',
  'podCIDRs',
  'cpuCapacity',
  'cpuAllocated',
  'cpuPercent',
  'cpuUsage',
  'cpuUsagePercent',
  'memoryCapacity',
  'memoryAllocated',
  'memoryPercent',
  'memoryUsage',
  'memoryUsagePercent',
  'podCapacity',
  'activePods',
] as const;

export function inspectNode(node: OverviewNode) {
  const ns = store().currentNamespace;
  const data = Object.fromEntries(nodeFields.map((f) => [f, node[f]]));
  store().openInspector({
    kind: 'Node',
    name: node.name,
    namespace: isScoped(ns) ? ns : 'Cluster Scope',
    status: node.status,
    data,
  });
}

export function filterPodsForNode(node: string) {
  const ns = store().currentNamespace;
  const scoped = isScoped(ns);
  store().setPodNodeFilter(node);
  tabs().openTab({
    id: 'pods',
    title: scoped ? `Pods (${node} · ${ns})` : `Pods (${node})`,
    icon: 'Box',
    closable: true,
  });
  void store().loadPods(scoped ? ns : 'all');
  toast.info(scoped ? `Filtered pods to node ${node} in namespace '${ns}'` : `Filtered pods view to node: ${node}`);
}

function inspectPod(pod: PodSummary) {
  store().openInspector({ kind: 'Pod', name: pod.name, namespace: pod.namespace, status: pod.status, data: pod });
  toast.info(`Inspecting pod '${pod.name}' (${pod.namespace})`);
}

// Opens the pod a warning event is about, loading its namespace's pods first
// when the store does not hold it yet.
export async function triageEvent(event: WarningEvent) {
  const name = podNameOf(event);
  if (!name) {
    openPodsView();
    return;
  }
  const current = store().currentNamespace;
  const scoped = isScoped(current);
  const ns = event.involvedObjectNamespace || (scoped ? current : undefined);
  const stored = findPod(store().pods, name, ns);
  if (stored) return inspectPod(stored);
  if (ns && ns !== current && ns !== 'all') store().setCurrentNamespace(ns);
  await store().loadPods(event.involvedObjectNamespace || (scoped ? current : 'all'));
  const loaded = findPod(store().pods, name, ns);
  if (loaded) return inspectPod(loaded);
  const namespace = ns || 'default';
  store().openInspector({
    kind: 'Pod',
    name,
    namespace,
    status: 'Warning',
    data: { name, namespace, status: 'Warning' },
  });
  toast.info(`Inspecting pod '${name}'`);
}
