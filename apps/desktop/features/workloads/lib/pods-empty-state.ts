// The panel the Pods screen shows when no pod passes its filters: which case
// applies, and its texts. The actions are named; the screen binds them.

import { elsewhereText, otherNamespaces } from '@/features/list-frame/lib/namespace-counts';
import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';

export type PodsEmptyAction =
  | 'clear-node'
  | 'clear-label'
  | 'view-all-workloads'
  | 'clear-filters'
  | 'view-all-namespaces'
  | 'search-all-namespaces'
  | 'reload';

export interface PodsEmptyInputs {
  namespace: string;
  node: string | null;
  label: string | null;
  labelSource: string | null;
  search: string;
  statusFilter: string;
  // Pods of the current namespace (all loaded pods for "all").
  inNamespace: number;
  // All loaded pods, and the store's total.
  loaded: number;
  storeTotal: number;
  resourceWord: string;
  namespaceCounts: ReadonlyMap<string, number>;
  // The identity may list only its namespace: the others' pods are unknown.
  othersUnseen?: boolean;
  // Where the offered command runs.
  kubectl: KubectlTarget;
}

export interface PodsEmptyState {
  variant: 'healthy' | 'empty' | 'search';
  title: string;
  description: string;
  scopeBadge: string;
  codeSnippet?: string;
  suggestions: Array<{ namespace: string; count: number }>;
  action: { label: string; id: PodsEmptyAction };
  secondaryAction?: { label: string; id: PodsEmptyAction };
}

const upToColon = (source: string) => source.split(':')[0]!;

export function podsEmptyState(i: PodsEmptyInputs): PodsEmptyState {
  const all = i.namespace === 'all';
  const scope = all ? 'all cluster namespaces' : `namespace "${i.namespace}"`;
  const scope2 = all ? 'all namespaces' : `namespace "${i.namespace}"`;
  const word = i.resourceWord;
  const searching = i.search.trim() !== '';
  const filtered = searching || i.statusFilter !== 'all';
  const X = i.inNamespace;
  const T = i.loaded;

  let variant: PodsEmptyState['variant'];
  let title: string;
  let description: string;
  if (i.statusFilter === 'failing' && !searching) {
    variant = 'healthy';
    title = 'All Workloads Healthy';
    description = `All ${X} workloads in ${scope} are healthy with ready containers and zero active failures.`;
  } else if (i.statusFilter === 'pending' && !searching) {
    variant = 'healthy';
    title = 'All Workloads Scheduled';
    description = `Zero pending workloads. All ${X} pods in ${scope} have completed scheduling and initialization.`;
  } else if (i.node !== null) {
    variant = 'empty';
    title = `No pods running on node "${i.node}"`;
    description = `Host "${i.node}" currently has zero running workloads matching your active criteria.`;
  } else if (i.label !== null) {
    variant = 'search';
    title = `No ${word} match ${i.labelSource ?? i.label}`;
    description = `0 of ${X} ${word} in ${scope2} match ${i.labelSource ?? 'the selected label filter'}.`;
  } else if (filtered) {
    variant = 'search';
    title = `No ${word} match filter "${searching ? i.search : i.statusFilter}"`;
    description = `0 of ${X} ${word} in ${scope2} match your active search or status criteria.`;
  } else if (all) {
    variant = 'empty';
    title = `No ${word} scheduled in any namespace`;
    description = `The cluster currently holds zero ${word}.`;
  } else {
    variant = 'empty';
    title = `No ${word} scheduled in "${i.namespace}"`;
    description = `Namespace "${i.namespace}" currently holds zero active workloads.${elsewhereText(i.othersUnseen, `${T} pods are active in other namespaces.`)}`;
  }

  const scopeBadge =
    i.node !== null
      ? `Node: ${i.node}`
      : i.label !== null
        ? (i.labelSource ?? `Label: ${i.label}`)
        : searching
          ? `Query: "${i.search}"`
          : i.statusFilter !== 'all'
            ? `Status: ${i.statusFilter}`
            : `Namespace: ${i.namespace}`;

  const unfiltered = !filtered && i.node === null && i.label === null;
  const suggestions = unfiltered && !all ? otherNamespaces(i.namespaceCounts, i.namespace) : [];

  let action: PodsEmptyState['action'];
  if (i.node !== null) action = { label: 'Clear Node Filter', id: 'clear-node' };
  else if (i.label !== null)
    action = {
      label: i.labelSource ? `Clear ${upToColon(i.labelSource)} Filter` : 'Clear Label Filter',
      id: 'clear-label',
    };
  else if ((i.statusFilter === 'failing' || i.statusFilter === 'pending') && !searching)
    action = { label: 'View All Workloads', id: 'view-all-workloads' };
  else if (filtered) action = { label: 'Clear Filters', id: 'clear-filters' };
  // Every namespace is already shown: only a reload can find more.
  else if (all) action = { label: 'Reload Pods', id: 'reload' };
  else action = { label: `View All Namespaces (${T})`, id: 'view-all-namespaces' };

  let secondaryAction: PodsEmptyState['secondaryAction'];
  if (i.node !== null)
    secondaryAction = all
      ? { label: 'Reload Pods', id: 'reload' }
      : { label: `Search All Namespaces (${T > 0 ? T : i.storeTotal})`, id: 'search-all-namespaces' };
  else if (!all) secondaryAction = { label: 'Search All Namespaces', id: 'search-all-namespaces' };

  return {
    variant,
    title,
    description,
    scopeBadge,
    codeSnippet: unfiltered
      ? kubectlCommand(i.kubectl, 'run', 'demo-app', '--image=nginx', `--namespace=${all ? 'default' : i.namespace}`)
      : undefined,
    suggestions,
    action,
    secondaryAction,
  };
}
