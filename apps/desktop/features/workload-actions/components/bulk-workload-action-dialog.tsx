'use client';

// The confirmation of a delete or restart of several controllers of one
// kind. The store works through the targets one by one; the toast sums up
// what happened, and the dialog closes once at least one target changed.

import { useState } from 'react';
import { toast } from 'sonner';
import { useClusterStore, type BulkWorkloadAction } from '@/stores/cluster-store';
import {
  bulkCommand,
  bulkExplanation,
  bulkOutcomeToast,
  bulkSubtitle,
  bulkTitle,
  byNamespace,
} from '../lib/bulk-action-texts';
import { ActionDialogFrame, CancelButton, ConfirmButton, DialogNote } from './action-dialog-frame';
import { KubectlEquivalent } from './kubectl-equivalent';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';

const COPIED_MS = 1_800;

function BulkForm({ request }: { request: BulkWorkloadAction }) {
  const close = useClusterStore((s) => s.closeBulkWorkloadAction);
  const [working, setWorking] = useState(false);
  const kubectl = useKubectlTarget(request.context);
  const n = request.targets.length;
  const groups = byNamespace(request.targets);

  const confirm = async () => {
    setWorking(true);
    try {
      const outcome = await useClusterStore.getState().executeBulkWorkloadAction(request);
      const { tone, text } = bulkOutcomeToast(request, outcome);
      toast[tone](text);
      if (outcome.succeeded > 0) {
        request.onCompleted?.();
        close();
      }
    } catch {
      toast.error(`Bulk ${request.action} failed before any resource was changed`);
    } finally {
      setWorking(false);
    }
  };

  return (
    <ActionDialogFrame
      testId="bulk-workload-action-modal"
      title={bulkTitle(request)}
      subtitle={bulkSubtitle(request)}
      working={working}
      onClose={close}
      closeLabel="Close bulk action dialog"
      closeTooltip="Close dialog (Esc)"
      footer={
        <>
          <CancelButton testId="bulk-workload-action-cancel" working={working} onClick={close} />
          <ConfirmButton
            testId="bulk-workload-action-confirm"
            label={working ? 'Working...' : `${request.action === 'delete' ? 'Delete' : 'Restart'} ${n}`}
            destructive={request.action === 'delete'}
            disabled={working}
            onClick={() => void confirm()}
          />
        </>
      }
    >
      <DialogNote tone={request.action === 'delete' ? 'critical' : 'neutral'}>{bulkExplanation(request)}</DialogNote>
      <div className="flex flex-col gap-1.5">
        <div className="flex items-center justify-between">
          <span className="text-[11px] font-medium tracking-wide text-muted uppercase">Selected resources</span>
          <span className="text-[11px] text-muted">
            {groups.length} {groups.length === 1 ? 'namespace' : 'namespaces'}
          </span>
        </div>
        <ul data-testid="bulk-workload-targets" className="max-h-40 overflow-y-auto rounded-md border bg-surface">
          {request.targets.map((t) => (
            <li
              key={`${t.namespace}/${t.name}`}
              className="flex justify-between gap-2 border-b border-border-subtle px-2.5 py-1 last:border-b-0"
            >
              <span className="truncate font-mono">{t.name}</span>
              <span className="text-muted">{t.namespace}</span>
            </li>
          ))}
        </ul>
      </div>
      <KubectlEquivalent
        testId="bulk-workload-kubectl-command"
        command={bulkCommand(kubectl, request)}
        toast="Copied bulk kubectl command"
        flagMs={COPIED_MS}
      />
    </ActionDialogFrame>
  );
}

export function BulkWorkloadActionDialog() {
  const request = useClusterStore((s) => s.bulkWorkloadAction);
  if (!request || request.targets.length === 0) return null;
  return <BulkForm request={request} />;
}
