// Where the copied kubectl commands of a view point: the context the view
// shows (or the one a dialog was opened in) and, for a context kept in the
// engine's own store, the store file it is read from, which kubectl does not
// read unless told. A context of the kubeconfig the engine was started with
// (the one kubectl reads by default) is named by its context alone.

import { useMemo } from 'react';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import { useClusterStore } from '@/stores/cluster-store';
import type { ClusterState } from './state';

type TargetState = Pick<ClusterState, 'currentContext' | 'availableContexts' | 'configPath'>;

// The engine names one kubeconfig file when it reads that file instead of its store.
const fileOf = (state: TargetState, context: string): string =>
  state.configPath ? '' : (state.availableContexts.find((c) => c.name === context)?.configPath ?? '');

const target = (context: string, file: string): KubectlTarget => (file ? { context, kubeconfig: file } : { context });

// `context` empty or absent: the current one.
export function kubectlTargetOf(state: TargetState, context?: string): KubectlTarget {
  const name = context || state.currentContext;
  return target(name, fileOf(state, name));
}

export function useKubectlTarget(context?: string): KubectlTarget {
  const name = useClusterStore((s) => context || s.currentContext);
  const file = useClusterStore((s) => fileOf(s, name));
  return useMemo(() => target(name, file), [name, file]);
}
