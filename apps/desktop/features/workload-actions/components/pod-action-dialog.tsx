'use client';

// The delete and restart confirmations of pods, one or many. Delete offers
// a zero-second grace period, a choice the dialog keeps between openings.

import { useState } from 'react';
import { toast } from 'sonner';
import { Checkbox } from '@/components/ui/checkbox';
import { useClusterStore, type PodRef } from '@/stores/cluster-store';
import {
  podBulkToast,
  podConfirmLabel,
  podDialogNotes,
  podDialogTitle,
  podFailure,
  podSingleSuccess,
  type PodVerb,
} from '../lib/pod-action-texts';
import { ActionDialogFrame, CancelButton, ConfirmButton, DialogNote } from './action-dialog-frame';

// Kept between openings, as an operator who force-deletes tends to do it again.
let lastForce = false;

function PodList({ pods }: { pods: PodRef[] }) {
  return (
    <ul className="max-h-40 overflow-y-auto rounded-md border bg-surface">
      {pods.map((p) => (
        <li
          key={`${p.namespace}/${p.name}`}
          className="flex justify-between gap-2 border-b border-border-subtle px-2.5 py-1 last:border-b-0"
        >
          <span className="truncate font-mono">{p.name}</span>
          <span className="text-muted">{p.namespace}</span>
        </li>
      ))}
    </ul>
  );
}

function PodForm({ verb, single, bulk }: { verb: PodVerb; single: PodRef | null; bulk: PodRef[] | null }) {
  const [working, setWorking] = useState(false);
  const [force, setForce] = useState(lastForce);
  const store = useClusterStore.getState;
  const bulkCount = bulk ? bulk.length : null;
  const context = (bulk ? bulk[0]?.context : single?.context) ?? '';
  const close = () => {
    const s = store();
    if (verb === 'delete') {
      if (bulk) s.closeBulkDeleteConfirm();
      else s.closeDeleteConfirm();
    } else if (bulk) s.closeBulkRestartConfirm();
    else s.closeRestartConfirm();
  };

  const confirm = async () => {
    setWorking(true);
    const s = store();
    try {
      if (bulk) {
        const targets = bulk.map((p) => ({ name: p.name, namespace: p.namespace }));
        const outcome =
          verb === 'delete'
            ? await s.bulkDeletePods(targets, force, context)
            : await s.bulkRestartPods(targets, context);
        const { tone, text } = podBulkToast(verb, outcome);
        toast[tone](text);
      } else if (single) {
        const params = { contextName: context, namespace: single.namespace, podName: single.name };
        if (verb === 'delete') await s.deletePod(force ? { ...params, gracePeriodSeconds: 0 } : params);
        else await s.restartPod(params);
        toast.success(podSingleSuccess(verb, single.name));
      }
      if (verb === 'delete') s.closeInspector();
      close();
    } catch (error) {
      toast.error(podFailure(verb, error));
    } finally {
      setWorking(false);
    }
  };

  const lead = bulk ? (
    <p>
      You are about to {verb === 'delete' ? 'terminate' : 'restart'} <b>{bulk.length}</b>{' '}
      {verb === 'delete' ? 'pods' : 'pods by deleting and recreating them'} in context{' '}
      <b className="font-mono">{context}</b>.
    </p>
  ) : verb === 'delete' ? (
    <p>
      Are you sure you want to delete pod <b className="font-mono">{single!.name}</b> in namespace{' '}
      <b className="font-mono">{single!.namespace}</b> of context <b className="font-mono">{context}</b>?
    </p>
  ) : (
    <p>
      Are you sure you want to restart pod {single!.name} in namespace {single!.namespace} of context{' '}
      <b className="font-mono">{context}</b>? Lumavane deletes the pod and lets its controller recreate it.
    </p>
  );

  return (
    <ActionDialogFrame
      testId={`pod-${verb}-modal`}
      title={podDialogTitle(verb, bulkCount)}
      working={working}
      onClose={close}
      footer={
        <>
          <CancelButton working={working} onClick={close} />
          <ConfirmButton
            testId={`pod-${verb}-confirm`}
            label={podConfirmLabel(verb, bulkCount, working)}
            destructive={verb === 'delete'}
            disabled={working}
            onClick={() => void confirm()}
          />
        </>
      }
    >
      {lead}
      {bulk ? <PodList pods={bulk} /> : null}
      <DialogNote tone={verb === 'delete' ? 'warning' : 'neutral'}>{podDialogNotes[verb]}</DialogNote>
      {verb === 'delete' ? (
        <label className="flex items-center gap-2">
          <Checkbox
            data-testid="pod-delete-force"
            checked={force}
            disabled={working}
            onChange={(e) => {
              lastForce = e.target.checked;
              setForce(e.target.checked);
            }}
          />
          <span>Force delete immediately (0-second grace period)</span>
        </label>
      ) : null}
    </ActionDialogFrame>
  );
}

export function PodDeleteDialog() {
  const single = useClusterStore((s) => s.deleteConfirmPod);
  const bulk = useClusterStore((s) => s.bulkDeleteConfirmPods);
  const many = bulk && bulk.length > 0 ? bulk : null;
  if (!many && !single) return null;
  return <PodForm verb="delete" single={single} bulk={many} />;
}

export function PodRestartDialog() {
  const single = useClusterStore((s) => s.restartConfirmPod);
  const bulk = useClusterStore((s) => s.bulkRestartConfirmPods);
  const many = bulk && bulk.length > 0 ? bulk : null;
  if (!many && !single) return null;
  return <PodForm verb="restart" single={single} bulk={many} />;
}
