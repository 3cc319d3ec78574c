'use client';

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { TriangleAlert } from 'lucide-react';
import { dangerButton, secondaryButton } from '@/features/resource-editor/components/button-styles';

// Asked before unapplied edits are dropped, whichever way the Edit tab is left.
export function DiscardGuard({
  resourceName,
  onKeep,
  onDiscard,
}: {
  resourceName: string;
  onKeep: () => void;
  onDiscard: () => void;
}) {
  const returnFocus = useReturnFocus();
  return (
    <Dialog.Root open onOpenChange={(next) => !next && onKeep()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[80] backdrop-dim" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="inspector-discard-guard"
          className="glass-panel fixed top-1/2 left-1/2 z-[80] w-[min(420px,92vw)] -translate-x-1/2 -translate-y-1/2 rounded-xl p-4"
        >
          <div className="flex items-start gap-3">
            <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0 text-amber-500" />
            <div className="min-w-0">
              <Dialog.Title className="text-sm font-semibold text-foreground">Discard unsaved changes?</Dialog.Title>
              <Dialog.Description className="mt-1 text-xs text-muted">
                {`The YAML changes for ${resourceName} have not been applied. Leaving the Edit tab will discard them.`}
              </Dialog.Description>
            </div>
          </div>
          <div className="mt-4 flex justify-end gap-2">
            <button type="button" autoFocus onClick={onKeep} className={secondaryButton}>
              Keep editing
            </button>
            <button type="button" onClick={onDiscard} className={dangerButton}>
              Discard changes
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
