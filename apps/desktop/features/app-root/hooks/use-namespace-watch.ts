'use client';

import { useEffect } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { holdNamespaceWatch } from '@/stores/cluster/namespace-watch';

// The current context's namespaces are watched for as long as it is
// current, so the namespace choices and their count follow the cluster.
export function useNamespaceWatch() {
  const context = useClusterStore((s) => s.currentContext);
  useEffect(() => {
    if (!context) return;
    const { setState, getState } = useClusterStore;
    return holdNamespaceWatch(setState, getState, context);
  }, [context]);
}
