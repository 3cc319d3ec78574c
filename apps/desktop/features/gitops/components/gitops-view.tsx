'use client';

import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { ErrorBanner } from '@/components/ui/error-banner';
import { ContextViewHeader } from '@/components/ui/context-view-header';
import { useClusterStore } from '@/stores/cluster-store';
import { onContextReset } from '@/stores/cluster/context-reset';
import { createDriftStore } from '../lib/drift-store';
import { onFolderDrop } from '../lib/native-folder';
import { DiffPanel } from './diff-panel';
import { DriftSummary, DriftTable } from './drift-table';
import { SourceForm } from './source-form';

export function GitopsView() {
  const context = useClusterStore((s) => s.currentContext);
  const [store] = useState(() => createDriftStore(() => useClusterStore.getState().currentContext));
  const report = useStore(store, (s) => s.report);
  const error = useStore(store, (s) => s.error);

  // A report belongs to the context it compared.
  useEffect(() => onContextReset(() => store.getState().resetReport()), [store]);

  useEffect(
    () =>
      onFolderDrop((event) => {
        const { setDragActive, setPath, scan } = store.getState();
        if (event.type === 'enter') setDragActive(true);
        else if (event.type === 'leave') setDragActive(false);
        else if (event.type === 'drop') {
          setDragActive(false);
          const first = event.paths?.[0];
          if (first) {
            setPath(first);
            void scan(first);
          }
        }
      }),
    [store],
  );

  return (
    <div data-testid="gitops-view" className="flex flex-col gap-4 p-4">
      <ContextViewHeader
        title="GitOps Drift"
        line={`Compare a local manifest directory with the live cluster on ${context || 'the current context'}.`}
        context={context}
      />
      <div className="flex flex-col gap-4 xl:flex-row">
        <div className="flex min-w-0 flex-col gap-3 xl:w-[58%]">
          <SourceForm store={store} />
          {error ? <ErrorBanner className="rounded-md border" message={error} /> : null}
          {report ? (
            <>
              <DriftSummary report={report} />
              <DriftTable store={store} report={report} />
            </>
          ) : (
            <div className="rounded-xl border border-dashed border-border p-6 text-center">
              <div className="text-[13px] font-medium">No drift report yet</div>
              <div className="text-[12px] text-muted">
                Enter a repository path and scan. Lumavane reads raw YAML locally and never uploads it.
              </div>
            </div>
          )}
        </div>
        <div className="min-w-0 xl:w-[42%]">
          <DiffPanel store={store} />
        </div>
      </div>
    </div>
  );
}
