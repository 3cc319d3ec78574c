'use client';

import { useCallback, useEffect } from 'react';
import { useActionAccessStore, reviewKey } from '@/stores/action-access-store';
import { useClusterStore } from '@/stores/cluster-store';
import { deniedReason, type ActionNeed } from '../lib/action-access';

// Asks the server once for the current context and `namespace` (cached) and
// gives why an action is not offered there, or undefined while it is.
export function useActionAccess(namespace: string): (needs: ActionNeed[]) => string | undefined {
  const context = useClusterStore((s) => s.currentContext);
  const entry = useActionAccessStore((s) => s.reviews[reviewKey(context, namespace)]);
  useEffect(() => {
    useActionAccessStore.getState().ensureReview(context, namespace);
  }, [context, namespace]);
  const review = entry?.state === 'read' ? entry.review : undefined;
  return useCallback((needs) => deniedReason(review, needs, namespace), [review, namespace]);
}
