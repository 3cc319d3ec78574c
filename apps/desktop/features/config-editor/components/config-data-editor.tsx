'use client';

import { FileKey2, LoaderCircle, Plus, X } from 'lucide-react';
import { useCallback, useEffect } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { useConfigDataEditor, type ConfigDataTarget } from '../lib/use-config-data-editor';
import { DataEntryBlock } from './data-entry-block';

// Secret rows are listed without their key names but with their number.
const listedKeyCount = (summary: ConfigDataTarget['summary']) =>
  summary?.keys?.length || (typeof summary?.dataKeyCount === 'number' ? summary.dataKeyCount : 0);

export interface ConfigDataEditorProps {
  target: ConfigDataTarget;
  // A close request: the drawer asks before unsaved edits are dropped.
  onClose: () => void;
  onSaved: () => void;
  // Tells the drawer whether closing would lose edits.
  onDirtyChange?: (dirty: boolean) => void;
}

// The Edit tab of a config map or secret: a key/value form. Its close
// button and Cancel are close requests of the drawer, which holds the one
// discard guard and also takes Escape; while a save runs every close is
// ignored, and an Escape pressed then is marked handled for the drawer.
export function ConfigDataEditor({ target, onClose, onSaved, onDirtyChange }: ConfigDataEditorProps) {
  const contextName = useClusterStore((s) => s.currentContext);
  const editor = useConfigDataEditor(target, contextName, onSaved);
  const kindText = editor.isSecret ? 'Secret' : 'ConfigMap';

  const { saving, dirty } = editor;
  const requestClose = useCallback(() => {
    if (!saving) onClose();
  }, [saving, onClose]);

  useEffect(() => {
    if (!saving) return;
    // On the document, so it runs before the drawer's listener on the window.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [saving]);

  useEffect(() => onDirtyChange?.(dirty), [dirty, onDirtyChange]);
  useEffect(() => () => onDirtyChange?.(false), [onDirtyChange]);

  const save = async () => {
    if (!(await editor.save())) return;
    // Saved edits are no longer at risk: the close that follows asks nothing.
    onDirtyChange?.(false);
    onClose();
  };

  const count = editor.entries.length;
  const disabled = editor.immutable || editor.saving;
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="config-data-editor">
      <div className="flex items-center gap-3 border-b border-border px-4 py-3">
        <FileKey2 className="h-4 w-4 text-accent" />
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold text-foreground">{`Edit ${kindText}`}</div>
          <div className="truncate text-xs text-muted">
            {target.namespace ? `${target.name} in ${target.namespace}` : `${target.name} in cluster scope`}
          </div>
        </div>
        <button
          type="button"
          aria-label="Close editor"
          onClick={requestClose}
          className="rounded-md p-1 text-muted hover:bg-surface-hover"
        >
          <X className="h-4 w-4" />
        </button>
      </div>

      <div className="min-h-0 flex-1 space-y-3 overflow-auto px-4 py-3">
        {editor.error ? (
          <div
            role="alert"
            className="rounded-md border border-rose-500/40 bg-rose-500/10 px-3 py-2 text-xs text-rose-500"
          >
            {editor.error}
          </div>
        ) : null}
        {editor.immutable ? (
          <div className="rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-xs text-amber-600 dark:text-amber-400">
            {`This ${kindText} is immutable and cannot be edited.`}
          </div>
        ) : null}

        {editor.isSecret && !editor.loaded ? (
          <div className="space-y-2 rounded-lg border border-border bg-background p-4 text-xs">
            <div className="text-sm font-semibold text-foreground">Secret values are hidden</div>
            <p className="text-muted">
              The editor has not loaded any values. Reveal them only if you need to inspect or change this Secret.
            </p>
            <p className="text-muted">{`${listedKeyCount(target.summary)} keys · type ${editor.secretType}`}</p>
            <button
              type="button"
              onClick={() => void editor.reveal()}
              disabled={editor.revealing}
              className="rounded-md bg-accent px-3 py-1.5 text-xs font-semibold text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
            >
              {editor.revealing ? 'Revealing...' : 'Reveal values'}
            </button>
          </div>
        ) : editor.loading ? (
          <div className="flex items-center gap-2 text-xs text-muted">
            <LoaderCircle className="h-4 w-4 animate-spin" />
            Loading form...
          </div>
        ) : (
          <div className="space-y-3">
            <div className="flex items-center gap-2">
              <span className="text-sm font-semibold text-foreground">
                {editor.isSecret ? 'Secret values' : 'Data'}
              </span>
              <span className="text-xs text-muted">
                {`${count} ${count === 1 ? 'key' : 'keys'}`}
                {editor.isSecret ? ` · type ${editor.secretType}` : ' · plaintext values'}
              </span>
              {editor.isSecret ? (
                <span className="rounded border border-rose-500/40 px-1.5 text-[10px] font-semibold text-rose-500">
                  sensitive
                </span>
              ) : null}
            </div>
            {editor.entries.map((entry, i) => (
              <DataEntryBlock
                key={entry.id}
                entry={entry}
                position={i + 1}
                isSecret={editor.isSecret}
                shown={editor.visible.has(entry.id)}
                disabled={disabled}
                onChange={(patch) => editor.updateEntry(entry.id, patch)}
                onValueEdit={editor.markDirty}
                valueEditor={editor.valueEditorFor(entry.id)}
                onRemove={() => editor.removeEntry(entry.id)}
                onToggleShown={() => editor.toggleVisible(entry.id)}
              />
            ))}
            <button
              type="button"
              onClick={editor.addEntry}
              disabled={disabled}
              className="inline-flex items-center gap-1 rounded-md border border-dashed border-border px-3 py-1.5 text-xs text-muted hover:text-foreground disabled:opacity-50"
            >
              <Plus className="h-3.5 w-3.5" />
              Add key
            </button>
            {!editor.isSecret && Object.keys(editor.binaryData).length > 0 ? (
              <p className="text-xs text-muted">{`Binary keys preserved: ${Object.keys(editor.binaryData).join(', ')}`}</p>
            ) : null}
            {editor.validation ? (
              <p data-testid="config-data-validation" className="text-xs text-rose-500">
                {editor.validation}
              </p>
            ) : null}
          </div>
        )}
      </div>

      <div className="flex items-center gap-2 border-t border-border px-4 py-3">
        <span className="flex-1 text-xs text-muted">{editor.dirty ? 'Unsaved changes' : 'No changes'}</span>
        <button
          type="button"
          onClick={requestClose}
          className="rounded-md px-3 py-1.5 text-xs text-muted hover:bg-surface-hover"
        >
          Cancel
        </button>
        <button
          type="button"
          onClick={() => void save()}
          disabled={!editor.canSave}
          className="rounded-md bg-accent px-3 py-1.5 text-xs font-semibold text-accent-foreground hover:bg-accent-hover disabled:opacity-50"
        >
          {editor.saving ? 'Saving...' : 'Save changes'}
        </button>
      </div>
    </div>
  );
}
