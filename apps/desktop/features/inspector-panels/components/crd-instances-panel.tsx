'use client';

import { Loader2 } from 'lucide-react';
import { EmptyState } from '@/components/ui';
import type { SummaryRow } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { useCrdInstances } from '../hooks/use-crd-instances';
import { crdVersions, instancesVersion } from '../lib/config-access-view';
import { str, type Row } from '../lib/row-fields';

export interface CrdInstancesPanelProps {
  // The custom resource definition's list row.
  crd: SummaryRow;
}

export function CrdInstancesPanel({ crd }: CrdInstancesPanelProps) {
  const row = crd as Row;
  const contextName = useClusterStore((s) => s.currentContext);
  const currentNamespace = useClusterStore((s) => s.currentNamespace);
  const kind = str(row, 'kind');
  const state = useCrdInstances({
    contextName,
    currentNamespace,
    group: str(row, 'group'),
    plural: str(row, 'plural'),
    scope: str(row, 'scope'),
    version: instancesVersion(crdVersions(row)),
  });
  return (
    <div data-testid="crd-instances">
      {state.phase === 'unavailable' && (
        <p className="p-4 text-[12px] text-muted">No served CRD version is available.</p>
      )}
      {state.phase === 'loading' && (
        <p className="flex items-center gap-2 p-4 text-[12px] text-muted">
          <Loader2 className="size-3.5 animate-spin" aria-hidden /> Loading custom resources...
        </p>
      )}
      {state.phase === 'failed' && <p className="p-4 text-[12px] text-rose-600 dark:text-rose-400">{state.message}</p>}
      {state.phase === 'loaded' && state.items.length === 0 && (
        <EmptyState title="No custom resources" description={`No ${kind} objects exist in this scope.`} />
      )}
      {state.phase === 'loaded' && state.items.length > 0 && (
        <div className="rounded-lg border border-border bg-surface">
          <div className="flex items-center gap-2 border-b border-border px-3 py-2 text-[12px]">
            <span className="font-semibold">{kind}</span>
            <span className="ml-auto text-muted">{state.items.length} items</span>
          </div>
          <ul>
            {state.items.map((item) => (
              <li
                key={`${item.namespace ?? ''}/${item.name}`}
                data-testid="crd-instance"
                className="flex items-center gap-2 border-b border-border-subtle px-3 py-1.5 text-[12px] last:border-b-0"
              >
                <span className="min-w-0 truncate font-mono">{item.name}</span>
                {item.namespace && <span className="text-[11px] text-muted">{item.namespace}</span>}
                {item.status && (
                  <span className="rounded border border-border bg-surface-hover px-1.5 text-[10px] text-muted">
                    {item.status}
                  </span>
                )}
                <span className="ml-auto font-mono text-[11px] text-muted">{item.age}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
