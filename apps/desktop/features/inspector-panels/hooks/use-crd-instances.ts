'use client';

import { useEffect, useState } from 'react';
import { rpc, type CustomResourceRow } from '@/lib/engine-api';
import { instancesNamespace } from '../lib/config-access-view';

export interface CrdInstancesQuery {
  contextName: string;
  group: string;
  plural: string;
  scope: string;
  version: string | undefined;
  currentNamespace: string;
}

export type CrdInstancesState =
  | { phase: 'unavailable' }
  | { phase: 'loading' }
  | { phase: 'failed'; message: string }
  | { phase: 'loaded'; items: CustomResourceRow[] };

type Answer = Extract<CrdInstancesState, { phase: 'failed' | 'loaded' }>;

// Lists a custom resource's objects whenever what they are read through
// changes. An answer counts only for the query it was asked for, so a late
// answer to a replaced query never shows.
export function useCrdInstances(query: CrdInstancesQuery): CrdInstancesState {
  const { contextName, group, plural, scope, version, currentNamespace } = query;
  const namespace = instancesNamespace(scope, currentNamespace);
  const key = JSON.stringify([contextName, group, plural, version, namespace]);
  const [answer, setAnswer] = useState<{ key: string; state: Answer } | null>(null);
  useEffect(() => {
    if (!contextName || !version) return;
    let current = true;
    rpc('crds.instances', { contextName, group, version, resource: plural, namespace }).then(
      (result) => current && setAnswer({ key, state: { phase: 'loaded', items: result.items ?? [] } }),
      (error: unknown) =>
        current &&
        setAnswer({
          key,
          state: { phase: 'failed', message: error instanceof Error ? error.message : String(error) },
        }),
    );
    return () => {
      current = false;
    };
  }, [key, contextName, group, plural, version, namespace]);
  if (!contextName || !version) return { phase: 'unavailable' };
  return answer?.key === key ? answer.state : { phase: 'loading' };
}
