'use client';

// The one namespace a namespaced list shows while "all" is selected by an
// identity that may not list all namespaces; null while the list shows what
// is selected.

import { useMemo } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { narrowedScope, type NarrowedScope } from '@/stores/cluster/scope';

export function useNarrowedScope(namespaced = true): NarrowedScope | null {
  const namespace = useClusterStore((s) => {
    if (!namespaced || !s.currentContext) return null;
    return narrowedScope(s, s.currentContext, s.currentNamespace)?.namespace ?? null;
  });
  const reason = useClusterStore((s) =>
    !namespaced || !s.currentContext ? null : (narrowedScope(s, s.currentContext, s.currentNamespace)?.reason ?? null),
  );
  return useMemo(() => (namespace !== null && reason !== null ? { namespace, reason } : null), [namespace, reason]);
}
