'use client';

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { LoaderCircle, X } from 'lucide-react';
import { useRef } from 'react';
import type { CodeEditorHandle } from '@/components/ui/code-editor';
import { isAllowed, neededVerb, reasonFor } from '@/lib/resources/resource-calls';
import { useClusterStore } from '@/stores/cluster-store';
import { primaryButton, secondaryButton } from './button-styles';
import { DeleteButton, ValidateButton } from './editor-buttons';
import { ManifestEditor } from './manifest-editor';
import { EditorNotice } from './editor-notice';
import { ManifestSize } from './manifest-size';

export const PERMISSION_LOOKUP_UNAVAILABLE =
  'Permission lookup unavailable. The API server will still authorize the request. ';

// Creates or replaces one object from its YAML; open while the store holds
// an editor target.
export function ResourceEditorDialog() {
  const target = useClusterStore((s) => s.resourceEditorTarget);
  const yaml = useClusterStore((s) => s.resourceEditorYaml);
  const capabilities = useClusterStore((s) => s.resourceEditorCapabilities);
  const warning = useClusterStore((s) => s.resourceEditorCapabilityWarning);
  const loading = useClusterStore((s) => s.isResourceEditorLoading);
  const validating = useClusterStore((s) => s.isResourceEditorValidating);
  const valid = useClusterStore((s) => s.resourceEditorValidationSuccess);
  const saving = useClusterStore((s) => s.isResourceEditorSaving);
  const error = useClusterStore((s) => s.resourceEditorError);
  const editorRef = useRef<CodeEditorHandle>(null);
  const returnFocus = useReturnFocus(Boolean(target));
  if (!target) return null;

  const store = useClusterStore.getState;
  const create = target.mode === 'create';
  const verb = neededVerb(target);
  const allowed = isAllowed(capabilities, verb);
  const busy = saving || validating;
  const blank = yaml.trim() === '';
  const close = () => {
    if (!busy) store().closeResourceEditor();
  };
  // The editor hands over an edit not yet read out, so the store sends the text as typed.
  const withLatestText = (action: () => Promise<void>) => () => {
    editorRef.current?.flush();
    if (store().resourceEditorYaml.trim() !== '') void action();
  };
  const openDelete = () => {
    const { mode: _mode, ...ref } = target;
    store().closeResourceEditor();
    store().openDeleteResource(ref);
  };

  return (
    <Dialog.Root open onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[70] backdrop-dim backdrop-blur-sm" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="resource-editor-modal"
          aria-describedby={undefined}
          onInteractOutside={(event) => event.preventDefault()}
          className="glass-panel fixed top-1/2 left-1/2 z-[70] flex max-h-[92vh] w-[min(960px,96vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl"
        >
          <div className="flex items-start gap-3 border-b border-border px-4 py-3">
            <div className="min-w-0 flex-1">
              <Dialog.Title className="text-sm font-semibold text-foreground">
                {`${create ? 'Create' : 'Edit'} ${target.kind}`}
              </Dialog.Title>
              <div className="truncate font-mono text-[11px] text-muted">
                {`${target.apiVersion} · ${target.resource}`}
                {target.name ? ` · ${target.name}` : ''}
                {target.namespace ? ` in ${target.namespace}` : ''}
              </div>
            </div>
            <button
              type="button"
              aria-label="Close YAML editor"
              disabled={busy}
              onClick={close}
              className="rounded-md p-1 text-muted hover:bg-surface-hover disabled:opacity-50"
            >
              <X className="h-4 w-4" />
            </button>
          </div>

          <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-auto px-4 py-3">
            {error ? <EditorNotice tone="error">{error}</EditorNotice> : null}
            {!allowed ? (
              <EditorNotice tone="denied">
                {reasonFor(capabilities, verb) ?? `Your identity is not allowed to ${verb} this resource.`}
              </EditorNotice>
            ) : null}
            {warning ? <EditorNotice tone="advice">{PERMISSION_LOOKUP_UNAVAILABLE + warning}</EditorNotice> : null}
            <div className="flex items-center justify-between gap-2 text-[11px] text-muted">
              <span>lumavane field manager · managedFields stripped on read</span>
              <ManifestSize text={yaml} />
            </div>
            {loading ? (
              <div className="flex h-[min(60vh,560px)] items-center justify-center gap-2 rounded-md bg-code text-xs text-code-muted">
                <LoaderCircle className="h-4 w-4 animate-spin" />
                Fetching live manifest...
              </div>
            ) : (
              <ManifestEditor
                ref={editorRef}
                data-testid="resource-editor-textarea"
                aria-label={`${target.kind} YAML manifest`}
                autoFocus
                value={yaml}
                onChange={store().setResourceEditorYaml}
                className="h-[min(60vh,560px)]"
              />
            )}
            <p className="text-[11px] text-muted">
              {`Applying ${create ? 'creates a new object' : 'replaces the live manifest'}. Kubernetes validates the object server-side; a failed apply leaves the current resource unchanged.`}
            </p>
          </div>

          <div className="flex items-center gap-2 border-t border-border px-4 py-3">
            {!create ? (
              <DeleteButton
                testId="resource-editor-delete"
                kind={target.kind}
                capabilities={capabilities}
                busy={busy}
                onClick={openDelete}
              />
            ) : null}
            <div className="flex-1" />
            <ValidateButton
              testId="resource-editor-validate"
              validating={validating}
              valid={valid}
              disabled={busy || loading || blank}
              onClick={withLatestText(store().validateResourceEditor)}
            />
            <button type="button" disabled={busy} onClick={close} className={secondaryButton}>
              Cancel
            </button>
            <button
              type="button"
              data-testid="resource-editor-apply"
              disabled={!allowed || busy || loading || blank}
              onClick={withLatestText(store().applyResourceEditor)}
              className={primaryButton}
            >
              {saving ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> : null}
              {saving ? 'Applying...' : create ? 'Create Resource' : 'Apply Manifest'}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
