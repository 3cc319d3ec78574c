// How a list that shows one namespace of "all" says so: its footer and its
// empty panel speak of that namespace only.

import { narrowedReason, type NarrowedScope } from '@/stores/cluster/scope';
import type { PanelTexts } from '../components/panel-empty-state';

// The footer's namespace part.
export const footerNamespace = (namespace: string, narrowed: NarrowedScope | null): string =>
  narrowed ? `namespace: ${narrowed.namespace} only (may not list all namespaces)` : `namespace: ${namespace}`;

const everyNamespace = /all cluster namespaces|all namespaces|any namespace|the cluster/g;

// The empty panel of a list that shows one namespace for "all": with no
// filter (the panel offers only a reload) it tells that namespace is empty
// and why no other is shown; with filters, its counts are that namespace's.
// The snippet for "all" points at another namespace, so it goes.
export function narrowEmptyState<A extends string, T extends PanelTexts<A>>(
  texts: T,
  narrowed: NarrowedScope | null,
  plural: string,
): T {
  if (!narrowed) return texts;
  const ns = `namespace "${narrowed.namespace}"`;
  if (texts.variant === 'empty' && texts.action.id === 'reload') {
    return {
      ...texts,
      title: `No ${plural} in ${ns}`,
      description: `Namespace "${narrowed.namespace}" holds no ${plural}. ${narrowedReason(narrowed)}`,
      scopeBadge: `Namespace: ${narrowed.namespace}`,
      codeSnippet: undefined,
      suggestions: [],
    };
  }
  return {
    ...texts,
    title: texts.title.replace(everyNamespace, ns),
    description: texts.description.replace(everyNamespace, ns),
    codeSnippet: undefined,
  };
}
