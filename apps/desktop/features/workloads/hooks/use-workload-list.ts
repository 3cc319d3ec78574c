// The store fields of one workload list: rows, total, loading flags and its
// loader; the list stays current while it is on screen.

import { useLiveList } from '@/features/list-frame';
import { useClusterStore, type ClusterState } from '@/stores/cluster-store';
import { listKinds, loadedOnceField, loadingField, totalField } from '@/stores/cluster/list-kinds';

type WorkloadList = 'deployments' | 'replicaSets' | 'statefulSets' | 'daemonSets' | 'jobs' | 'cronJobs';

export function useWorkloadList<K extends WorkloadList>(kind: K) {
  const rows = useClusterStore((s) => s[kind]);
  const total = useClusterStore((s) => s[totalField(kind)] as number);
  const loading = useClusterStore((s) => s[loadingField(kind)] as boolean);
  const loadedOnce = useClusterStore((s) => s[loadedOnceField(kind)] as boolean);
  const loader = listKinds[kind].loader as keyof ClusterState;
  const load = (namespace: string) => {
    const fn = useClusterStore.getState()[loader] as (namespace?: string) => Promise<unknown>;
    void fn(namespace);
  };
  const read = useLiveList(kind);
  return { rows, total, loading, loadedOnce, load, read };
}
