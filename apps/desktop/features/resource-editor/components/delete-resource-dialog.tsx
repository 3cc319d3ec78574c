'use client';

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { LoaderCircle, Trash2, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { onEnter } from '@/lib/keys/enter';
import type { ResourceRef } from '@/lib/resources/resource-kinds';
import { useClusterStore } from '@/stores/cluster-store';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { deleteCommand, deleteConfirmed, deleteQuestion } from '../lib/delete-texts';
import { dangerButton, secondaryButton } from './button-styles';

function DeleteForm({
  target,
  context,
  deleting,
  onDelete,
}: {
  target: ResourceRef;
  context: string;
  deleting: boolean;
  onDelete: () => void;
}) {
  const [typed, setTyped] = useState('');
  const kubectl = useKubectlTarget(context);
  const close = () => {
    if (!deleting) useClusterStore.getState().closeDeleteResource();
  };
  return (
    <div className="flex flex-col gap-3 px-4 py-3 text-xs">
      <p className="text-foreground">{deleteQuestion(target)}</p>
      <p data-testid="delete-resource-context" className="text-muted">
        Context: <strong className="font-mono font-semibold text-foreground">{context}</strong>
      </p>
      <div className="flex items-start gap-2 rounded-md border border-rose-500/40 bg-rose-500/10 px-3 py-2 text-rose-700 dark:text-rose-400">
        <TriangleAlert className="mt-0.5 h-3.5 w-3.5 shrink-0" />
        This permanently removes the object from the cluster. This action cannot be undone.
      </div>
      <code className="rounded-md border border-border bg-background px-2 py-1.5 font-mono text-[11px] break-all text-muted">
        {deleteCommand(kubectl, target)}
      </code>
      <label className="flex flex-col gap-1.5">
        <span className="text-muted">
          Type <strong className="font-semibold text-foreground">{target.name}</strong> to confirm.
        </span>
        <input
          autoFocus
          value={typed}
          placeholder={target.name}
          aria-label="Type resource name to confirm deletion"
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={onEnter(() => {
            if (!deleting && deleteConfirmed(typed, target)) onDelete();
          })}
          className="h-8 rounded-md border border-border bg-background px-2 font-mono text-foreground outline-none focus:border-rose-500"
        />
      </label>
      <div className="flex justify-end gap-2 border-t border-border pt-3">
        <button type="button" disabled={deleting} onClick={close} className={secondaryButton}>
          Cancel
        </button>
        <button
          type="button"
          data-testid="delete-resource-confirm"
          disabled={deleting || !deleteConfirmed(typed, target)}
          onClick={onDelete}
          className={dangerButton}
        >
          {deleting ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> : <Trash2 className="h-3.5 w-3.5" />}
          {deleting ? 'Deleting...' : `Delete ${target.kind}`}
        </button>
      </div>
    </div>
  );
}

// The guarded delete of one object: the name must be typed to confirm.
export function DeleteResourceDialog() {
  const target = useClusterStore((s) => s.deleteResourceTarget);
  const context = useClusterStore((s) => s.deleteResourceContext);
  const [deleting, setDeleting] = useState(false);
  const returnFocus = useReturnFocus(Boolean(target));
  if (!target) return null;

  const remove = async () => {
    setDeleting(true);
    try {
      await useClusterStore.getState().confirmDeleteResource();
    } catch {
      // The store has shown the failure; the dialog stays open.
    } finally {
      setDeleting(false);
    }
  };

  return (
    <Dialog.Root
      open
      onOpenChange={(next) => {
        if (!next && !deleting) useClusterStore.getState().closeDeleteResource();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[75] backdrop-dim backdrop-blur-sm" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="delete-resource-modal"
          aria-describedby={undefined}
          className="glass-panel fixed top-1/2 left-1/2 z-[75] w-[min(480px,94vw)] -translate-x-1/2 -translate-y-1/2 rounded-xl"
        >
          <div className="border-b border-border px-4 py-3">
            <Dialog.Title className="text-sm font-semibold text-foreground">{`Delete ${target.kind}`}</Dialog.Title>
          </div>
          {/* Keyed by the object, so the typed confirmation starts empty for each one. */}
          <DeleteForm
            key={`${target.kind}\u0000${target.namespace}\u0000${target.name}`}
            target={target}
            context={context}
            deleting={deleting}
            onDelete={() => void remove()}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
