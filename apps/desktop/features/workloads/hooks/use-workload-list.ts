// The store fields of one workload list: rows, total, loading flags and its
// loader; the list's watch keeps it current while it is on screen.

import { useLiveList } from '@/features/list-frame';
import { useClusterStore, type ClusterState } from '@/stores/cluster-store';
import { listKinds, loadedOnceField, loadingField, totalField, type LoadOutcome } from '@/stores/cluster/list-kinds';

type WorkloadList = 'deployments' | 'replicaSets' | 'statefulSets' | 'daemonSets' | 'jobs' | 'cronJobs';

export function useWorkloadList<K extends WorkloadList>(kind: K) {
  const rows = useClusterStore((s) => s[kind]);
  const total = useClusterStore((s) => s[totalField(kind)] as number);
  const loading = useClusterStore((s) => s[loadingField(kind)] as boolean);
  const loadedOnce = useClusterStore((s) => s[loadedOnceField(kind)] as boolean);
  const loader = listKinds[kind].loader as keyof ClusterState;
  const load = (namespace: string) => {
    const fn = useClusterStore.getState()[loader] as (namespace?: string) => Promise<LoadOutcome>;
    return fn(namespace);
  };
  const { read, notCurrent } = useLiveList(kind);
  return { rows, total, loading, loadedOnce, load, read, notCurrent };
}
