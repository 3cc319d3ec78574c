'use client';

// The frame of every confirmation dialog of pods and workloads: title and
// subtitle, a close button, the body and the footer buttons. Escape, the
// close button and a press outside close it, except while it works.

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { Tooltip } from '@/components/ui';
import { cn } from '@/lib/cn';

export interface ActionDialogFrameProps {
  testId: string;
  title: string;
  subtitle?: ReactNode;
  working: boolean;
  onClose: () => void;
  closeLabel?: string;
  closeTooltip?: string;
  children: ReactNode;
  footer: ReactNode;
}

export function ActionDialogFrame(props: ActionDialogFrameProps) {
  const { working, onClose } = props;
  const keepWhileWorking = (e: Event) => {
    if (working) e.preventDefault();
  };
  const returnFocus = useReturnFocus();
  return (
    <Dialog.Root open onOpenChange={(next) => !next && !working && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] backdrop-dim backdrop-blur-sm" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid={props.testId}
          aria-describedby={undefined}
          onEscapeKeyDown={keepWhileWorking}
          onInteractOutside={keepWhileWorking}
          className="glass-panel fixed top-1/2 left-1/2 z-[60] flex max-h-[90vh] w-[min(560px,94vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl text-[12px]"
        >
          <div className="flex items-start gap-3 border-b px-4 py-3">
            <div className="min-w-0 flex-1">
              <Dialog.Title className="text-[14px] font-semibold">{props.title}</Dialog.Title>
              {props.subtitle ? <div className="mt-0.5 text-muted">{props.subtitle}</div> : null}
            </div>
            <Tooltip content={props.closeTooltip ?? 'Close'}>
              <button
                type="button"
                aria-label={props.closeLabel ?? 'Close'}
                disabled={working}
                onClick={onClose}
                className="flex size-7 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground disabled:opacity-40"
              >
                <X className="size-4" />
              </button>
            </Tooltip>
          </div>
          <div className="flex min-h-0 flex-col gap-3 overflow-y-auto p-4">{props.children}</div>
          <div className="flex justify-end gap-2 border-t px-4 py-3">{props.footer}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

const buttonBase = 'h-8 rounded-md px-3 font-medium disabled:cursor-not-allowed disabled:opacity-50';

// Cancel takes the focus when a dialog opens, unless the dialog has a field to type in.
export function CancelButton({
  working,
  onClick,
  testId,
  noFocus,
}: {
  working: boolean;
  onClick: () => void;
  testId?: string;
  noFocus?: boolean;
}) {
  return (
    <button
      type="button"
      autoFocus={!noFocus}
      data-testid={testId}
      disabled={working}
      onClick={onClick}
      className={cn(buttonBase, 'border bg-surface font-normal hover:bg-surface-hover')}
    >
      Cancel
    </button>
  );
}

export function ConfirmButton({
  label,
  destructive,
  disabled,
  onClick,
  testId,
}: {
  label: string;
  destructive?: boolean;
  disabled: boolean;
  onClick: () => void;
  testId?: string;
}) {
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        buttonBase,
        destructive
          ? 'bg-rose-600 text-white hover:bg-rose-500'
          : 'bg-accent text-accent-foreground hover:bg-accent-hover',
      )}
    >
      {label}
    </button>
  );
}

// A note in the dialog's body; amber and rose for warnings.
export function DialogNote({
  tone = 'neutral',
  testId,
  children,
}: {
  tone?: 'neutral' | 'warning' | 'critical';
  testId?: string;
  children: ReactNode;
}) {
  return (
    <div
      data-testid={testId}
      className={cn(
        'rounded-md border p-3 leading-relaxed',
        tone === 'warning' && 'border-amber-500/40 bg-amber-500/10 text-amber-800 dark:text-amber-200',
        tone === 'critical' && 'border-rose-500/40 bg-rose-500/10 text-rose-800 dark:text-rose-200',
        tone === 'neutral' && 'bg-surface text-muted',
      )}
    >
      {children}
    </div>
  );
}
