'use client';

// The confirmation of one change to a workload controller: scale, rollout
// restart, delete, and suspend, resume or trigger of a CronJob. It explains
// the consequence for the kind, shows the kubectl equivalent and reports the
// engine's answer by toast; a failure keeps it open.

import { useState } from 'react';
import { toast } from 'sonner';
import { failureText } from '@/lib/errors/failure-text';
import { onEnter } from '@/lib/keys/enter';
import { useClusterStore, type WorkloadActionRequest } from '@/stores/cluster-store';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { dispatchWorkloadAction } from '../lib/dispatch-workload-action';
import {
  actionCommand,
  actionTitle,
  confirmLabel,
  cronJobNotes,
  deleteWarning,
  kindDetails,
  ownerWarning,
  parseReplicas,
  restartNote,
  scaleHelp,
  successToast,
} from '../lib/workload-action-texts';
import { ActionDialogFrame, CancelButton, ConfirmButton, DialogNote } from './action-dialog-frame';
import { KubectlEquivalent } from './kubectl-equivalent';

const COPIED_MS = 1_500;

function ActionForm({ request }: { request: WorkloadActionRequest }) {
  const kubectl = useKubectlTarget(request.context);
  const close = useClusterStore((s) => s.closeWorkloadAction);
  const [replicasText, setReplicasText] = useState(String(request.replicas ?? 1));
  const [working, setWorking] = useState(false);
  const replicas = parseReplicas(replicasText);
  const owner = ownerWarning(request);
  const details = kindDetails(request);
  const destructive = request.action === 'delete';

  const confirm = async () => {
    if (request.action === 'scale' && !(Number.isFinite(replicas) && replicas >= 0)) {
      toast.error('Replicas must be zero or greater');
      return;
    }
    setWorking(true);
    try {
      const store = useClusterStore.getState();
      const jobName = await dispatchWorkloadAction(store, request, replicas);
      toast.success(successToast(request, replicas, jobName));
      close();
      store.closeInspector();
    } catch (error) {
      toast.error(failureText('Workload action failed', error));
    } finally {
      setWorking(false);
    }
  };

  const restart = request.action === 'restart' ? restartNote(request) : undefined;
  return (
    <ActionDialogFrame
      testId="workload-action-modal"
      title={actionTitle(request)}
      subtitle={
        <>
          <div>
            <span className="font-mono text-foreground">{request.name}</span> in namespace{' '}
            <span className="font-mono text-foreground">{request.namespace}</span> of context{' '}
            <span data-testid="workload-action-context" className="font-mono text-foreground">
              {request.context}
            </span>
          </div>
          {details ? <div data-testid="workload-kind-details">{details}</div> : null}
        </>
      }
      working={working}
      onClose={close}
      footer={
        <>
          <CancelButton working={working} onClick={close} noFocus={request.action === 'scale'} />
          <ConfirmButton
            testId="workload-action-confirm"
            label={working ? 'Working...' : confirmLabel[request.action]}
            destructive={destructive}
            disabled={working}
            onClick={() => void confirm()}
          />
        </>
      }
    >
      {request.action === 'scale' ? (
        <div className="flex flex-col gap-2">
          <label className="flex flex-col gap-1">
            <span className="font-medium">Desired replicas</span>
            <input
              data-testid="workload-replicas-input"
              type="number"
              min={0}
              step={1}
              autoFocus
              value={replicasText}
              onChange={(e) => setReplicasText(String(parseReplicas(e.target.value)))}
              onKeyDown={onEnter(() => {
                if (!working) void confirm();
              })}
              className="h-8 w-32 rounded-md border bg-background px-2 font-mono outline-none focus:border-accent"
            />
          </label>
          {scaleHelp(request).map((line) => (
            <p key={line} className="text-muted">
              {line}
            </p>
          ))}
          {owner ? (
            <DialogNote tone="warning" testId="workload-owner-warning">
              <p>{owner}</p>
              <button
                type="button"
                disabled={working}
                onClick={() =>
                  useClusterStore.getState().openWorkloadAction({
                    context: request.context,
                    kind: 'Deployment',
                    action: 'scale',
                    name: request.ownerDeployment!,
                    namespace: request.namespace,
                    replicas,
                  })
                }
                className="mt-2 h-7 rounded-md border border-amber-500/50 px-2 font-medium hover:bg-amber-500/15"
              >
                Scale Deployment Instead
              </button>
            </DialogNote>
          ) : null}
        </div>
      ) : null}
      {restart ? <DialogNote tone={restart.onDelete ? 'warning' : 'neutral'}>{restart.text}</DialogNote> : null}
      {destructive ? <DialogNote tone="critical">{deleteWarning(request)}</DialogNote> : null}
      {request.action === 'suspend' || request.action === 'resume' || request.action === 'trigger' ? (
        <DialogNote>{cronJobNotes[request.action]}</DialogNote>
      ) : null}
      <KubectlEquivalent
        testId="workload-kubectl-command"
        command={actionCommand(kubectl, request, replicas)}
        toast="kubectl command copied"
        flagMs={COPIED_MS}
      />
    </ActionDialogFrame>
  );
}

export function WorkloadActionDialog() {
  const request = useClusterStore((s) => s.workloadAction);
  if (!request) return null;
  // A new request (also "Scale Deployment Instead") starts a fresh form.
  return <ActionForm key={JSON.stringify(request)} request={request} />;
}
