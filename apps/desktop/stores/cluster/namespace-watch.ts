// The namespace choices follow the cluster: while a context is current its
// namespaces are watched, and every change of the watch is applied to
// `availableNamespaces`, so a namespace made elsewhere is offered without a
// read. An identity that may not list namespaces is refused the watch and
// keeps the choices its namespace list read gave.

import type { ResourcesChangedEvent } from '@/lib/engine-api/wire-types';
import { holdSinkWatch } from './list-watches';
import type { GetState, SetState } from './state';

// The choices after a change of the watch: "all" first, then the names in
// name order, as the server lists them (a reset holds every name).
export function namespacesAfter(
  shown: readonly string[],
  event: Pick<ResourcesChangedEvent, 'reset' | 'changes'>,
): string[] {
  const names = new Set(event.reset ? [] : shown.filter((n) => n !== 'all'));
  for (const change of event.changes) {
    const name = (change.row as { name?: unknown } | null)?.name;
    if (typeof name !== 'string' || name === '') continue;
    if (change.type === 'DELETED') names.delete(name);
    else names.add(name);
  }
  return ['all', ...Array.from(names).sort()];
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((n, i) => n === b[i]);

export function holdNamespaceWatch(set: SetState, get: GetState, context: string): () => void {
  return holdSinkWatch(set, get, context, 'namespaces', {
    changed: (event) => {
      const state = get();
      if (state.currentContext !== context) return;
      const next = namespacesAfter(state.availableNamespaces, event);
      if (!sameList(next, state.availableNamespaces)) set({ availableNamespaces: next });
    },
  });
}
