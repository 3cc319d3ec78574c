// The empty panel of the Deployments, ReplicaSets, StatefulSets and
// DaemonSets screens: one rule, with each screen's own texts.

import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';
import { elsewhereText, otherNamespaces } from './namespace-counts';

export type WorkloadEmptyAction = 'clear-filters' | 'view-all-namespaces' | 'search-all-namespaces' | 'reload';

export interface WorkloadEmptyTexts {
  plural: string;
  Plural: string;
  // Status filters whose empty result is good news.
  calmFilters: readonly string[];
  // The screen's own title for a status filter, when it has one, and its own
  // description of the scoped count N in the scope, when it has one.
  statusTexts: Readonly<Record<string, { title: string; description?: (n: number, scope: string) => string }>>;
  emptyCluster: { title: string; description: string };
  // "status" on most screens, "rollout status" on Deployments.
  criteria: string;
  // The kubectl words of the snippet, before its namespace option.
  command: readonly string[];
}

export interface WorkloadEmptyInputs {
  namespace: string;
  search: string;
  statusFilter: string;
  scoped: number;
  loaded: number;
  namespaceCounts: ReadonlyMap<string, number>;
  // The identity may list only its namespace: the others' rows are unknown.
  othersUnseen?: boolean;
  // Where the snippet points: the context the list shows.
  kubectl: KubectlTarget;
}

export interface WorkloadEmptyState {
  variant: 'healthy' | 'search' | 'empty';
  title: string;
  description: string;
  scopeBadge: string;
  codeSnippet?: string;
  suggestions: Array<{ namespace: string; count: number }>;
  action: { label: string; id: WorkloadEmptyAction };
  secondaryAction?: { label: string; id: WorkloadEmptyAction };
}

export function workloadEmptyState(t: WorkloadEmptyTexts, i: WorkloadEmptyInputs): WorkloadEmptyState {
  const all = i.namespace === 'all';
  const searching = i.search.trim() !== '';
  const filtered = searching || i.statusFilter !== 'all';
  const scope = all ? 'all cluster namespaces' : `namespace "${i.namespace}"`;
  const scope2 = all ? 'all namespaces' : `namespace "${i.namespace}"`;
  const own = searching ? undefined : t.statusTexts[i.statusFilter];

  const variant = t.calmFilters.includes(i.statusFilter) && !searching ? 'healthy' : filtered ? 'search' : 'empty';
  const title =
    own?.title ??
    (filtered
      ? `No ${t.plural} match filter "${searching ? i.search : i.statusFilter}"`
      : !all
        ? `No ${t.plural} in "${i.namespace}"`
        : t.emptyCluster.title);
  const description =
    own?.description?.(i.scoped, scope) ??
    (filtered
      ? `0 of ${i.scoped} ${t.plural} in ${scope2} match your active search or ${t.criteria} criteria.`
      : !all
        ? `Namespace "${i.namespace}" currently holds zero ${t.plural}.${elsewhereText(i.othersUnseen, `${i.loaded} ${t.plural} are active in other namespaces.`)}`
        : t.emptyCluster.description);

  const suggestions = !filtered && !all ? otherNamespaces(i.namespaceCounts, i.namespace) : [];

  return {
    variant,
    title,
    description,
    scopeBadge: filtered
      ? searching
        ? `Query: "${i.search}"`
        : `Status: ${i.statusFilter}`
      : `Namespace: ${i.namespace}`,
    codeSnippet: filtered ? undefined : kubectlCommand(i.kubectl, ...t.command, '-n', all ? 'default' : i.namespace),
    suggestions,
    action: filtered
      ? { label: 'Clear Filters', id: 'clear-filters' }
      : !all
        ? { label: `View All Namespaces (${i.loaded})`, id: 'view-all-namespaces' }
        : { label: `Reload ${t.Plural}`, id: 'reload' },
    secondaryAction:
      filtered && !all
        ? { label: 'Search All Namespaces', id: 'search-all-namespaces' }
        : !filtered && !all
          ? { label: `Reload ${t.Plural}`, id: 'reload' }
          : undefined,
  };
}
