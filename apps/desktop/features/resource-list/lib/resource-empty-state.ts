// The empty panel of a generic resource list: the workload rule with the
// list's own texts, a "Filter:" badge for a pressed pill and the caller's
// command as the snippet.

import { workloadEmptyState, type WorkloadEmptyState } from '@/features/list-frame';
import type { KubectlTarget } from '@/lib/shell/kubectl';

export interface ResourceEmptyInputs {
  plural: string;
  namespace: string;
  search: string;
  filter: string;
  scoped: number;
  loaded: number;
  namespaceCounts: ReadonlyMap<string, number>;
  othersUnseen?: boolean;
  emptyDescription?: string;
  kubectl: KubectlTarget;
  codeCommand?: (at: KubectlTarget, namespace: string) => string;
}

export function resourceEmptyState(i: ResourceEmptyInputs): WorkloadEmptyState {
  const state = workloadEmptyState(
    {
      plural: i.plural,
      Plural: i.plural,
      calmFilters: [],
      statusTexts: {},
      emptyCluster: {
        title: `No ${i.plural} found`,
        description: i.emptyDescription ?? `No ${i.plural} are present in the connected cluster.`,
      },
      criteria: 'filter',
      command: [],
    },
    {
      namespace: i.namespace,
      search: i.search,
      statusFilter: i.filter,
      scoped: i.scoped,
      loaded: i.loaded,
      namespaceCounts: i.namespaceCounts,
      othersUnseen: i.othersUnseen,
      kubectl: i.kubectl,
    },
  );
  const searching = i.search.trim() !== '';
  const filtered = searching || i.filter !== 'all';
  return {
    ...state,
    scopeBadge: filtered && !searching ? `Filter: ${i.filter}` : state.scopeBadge,
    codeSnippet:
      filtered || !i.codeCommand
        ? undefined
        : i.codeCommand(i.kubectl, i.namespace === 'all' ? 'default' : i.namespace),
  };
}
