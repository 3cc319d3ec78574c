'use client';

import { LoaderCircle, RotateCcw, ShieldAlert } from 'lucide-react';
import { useRef } from 'react';
import type { CodeEditorHandle } from '@/components/ui/code-editor';
import { LineDiffView } from '@/features/line-diff/components/line-diff-view';
import { cn } from '@/lib/cn';
import type { ResourceTarget } from '@/lib/resources/resource-kinds';
import { removedLines, useInspectorResourceEditor } from '../lib/use-inspector-resource-editor';
import { primaryButton, secondaryButton } from './button-styles';
import { DeleteButton, ValidateButton } from './editor-buttons';
import { ManifestEditor } from './manifest-editor';
import { EditorNotice } from './editor-notice';
import { ManifestSize } from './manifest-size';
import { PERMISSION_LOOKUP_UNAVAILABLE } from './resource-editor-dialog';

function ConfirmPanel({
  context,
  removed,
  applying,
  onKeep,
  onConfirm,
}: {
  context: string;
  removed: number;
  applying: boolean;
  onKeep: () => void;
  onConfirm: () => void;
}) {
  return (
    <div
      data-testid="inspector-resource-editor-confirm"
      className="flex items-start gap-3 rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-xs"
    >
      <ShieldAlert className="mt-0.5 h-4 w-4 shrink-0 text-amber-600 dark:text-amber-400" />
      <div className="min-w-0 flex-1">
        <div className="font-semibold text-foreground">
          Review changes before applying to context{' '}
          <span data-testid="inspector-resource-editor-confirm-context" className="font-mono">
            {context}
          </span>
        </div>
        <div className="text-muted">
          {removed > 0
            ? `This edit removes ${removed} ${removed === 1 ? 'line' : 'lines'} from the live manifest.`
            : 'This edit changes a workload manifest and may trigger a rollout.'}
        </div>
      </div>
      <button type="button" onClick={onKeep} className={secondaryButton}>
        Keep editing
      </button>
      <button type="button" disabled={applying} onClick={onConfirm} className={primaryButton}>
        {applying ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> : null}
        Confirm apply
      </button>
    </div>
  );
}

// The inspector's Edit tab for the kinds of the generic editor: the live
// manifest as text, its diff against what was read, dry run, apply, delete.
export function InspectorResourceEditor({ target }: { target: ResourceTarget | null }) {
  const editorRef = useRef<CodeEditorHandle>(null);
  const editor = useInspectorResourceEditor(target, editorRef);
  if (!target) {
    return <div className="p-4 text-xs text-muted">This resource type does not support generic YAML editing.</div>;
  }
  const busy = editor.isApplying || editor.isValidating;
  const blank = editor.yaml.trim() === '';
  const { counts } = editor;

  return (
    <div data-testid="inspector-resource-editor" className="flex h-full min-h-0 flex-col gap-2">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold text-foreground">{`Edit ${target.kind}`}</div>
          <div className="truncate font-mono text-[11px] text-muted">
            {`${target.apiVersion} · ${target.resource}`}
            {target.name ? ` · ${target.name}` : ''}
            {target.namespace ? ` in ${target.namespace}` : ''}
          </div>
        </div>
        <div role="tablist" className="flex rounded-md border border-border p-0.5 text-[11px]">
          {(['yaml', 'diff'] as const).map((view) => (
            <button
              key={view}
              type="button"
              role="tab"
              aria-selected={editor.view === view}
              onClick={() => editor.setView(view)}
              className={cn(
                'rounded px-2 py-0.5',
                editor.view === view ? 'bg-accent/15 font-semibold text-accent' : 'text-muted hover:text-foreground',
              )}
            >
              {view === 'yaml' ? 'YAML' : 'Changes'}
              {view === 'diff' && counts.hasChanges ? (
                <span className="ml-1 font-mono">
                  <span className="text-emerald-700 dark:text-emerald-500">{`+${counts.added}`}</span>{' '}
                  <span className="text-rose-700 dark:text-rose-500">{`-${counts.removed}`}</span>
                </span>
              ) : null}
            </button>
          ))}
        </div>
        <ManifestSize text={editor.yaml} />
      </div>

      {editor.error ? <EditorNotice tone="error">{editor.error}</EditorNotice> : null}
      {!editor.canUpdate ? <EditorNotice tone="denied">{editor.updateReason}</EditorNotice> : null}
      {editor.capabilityWarning ? (
        <EditorNotice tone="advice">{PERMISSION_LOOKUP_UNAVAILABLE + editor.capabilityWarning}</EditorNotice>
      ) : null}
      {editor.confirming ? (
        <ConfirmPanel
          context={editor.contextName}
          removed={removedLines(editor.confirming)}
          applying={editor.isApplying}
          onKeep={editor.closeConfirm}
          onConfirm={editor.confirmApply}
        />
      ) : null}

      <div className="min-h-0 flex-1">
        {editor.isLoading ? (
          <div className="flex h-full min-h-80 items-center justify-center gap-2 rounded-md bg-code text-xs text-code-muted">
            <LoaderCircle className="h-4 w-4 animate-spin" />
            Fetching live manifest...
          </div>
        ) : (
          <>
            {editor.diff ? <LineDiffView diff={editor.diff} className="h-full" /> : null}
            {/* Hidden, not unmounted, behind the diff: coming back to a large text costs no rebuild. */}
            <ManifestEditor
              ref={editorRef}
              data-testid="inspector-resource-editor-textarea"
              aria-label={`${target.kind} YAML manifest`}
              value={editor.yaml}
              onChange={editor.setYaml}
              onEdit={editor.noteEdit}
              className="h-full min-h-80"
              style={editor.diff ? { display: 'none' } : undefined}
            />
          </>
        )}
      </div>

      <div className="flex items-center gap-2 border-t border-border pt-2">
        <DeleteButton
          testId="inspector-resource-editor-delete"
          kind={target.kind}
          capabilities={editor.capabilities}
          busy={busy}
          onClick={editor.requestDelete}
        />
        <div className="flex-1" />
        <button type="button" disabled={!editor.dirty || busy} onClick={editor.reset} className={secondaryButton}>
          <RotateCcw className="h-3.5 w-3.5" />
          Reset
        </button>
        <ValidateButton
          testId="inspector-resource-editor-validate"
          validating={editor.isValidating}
          valid={editor.isValidated}
          disabled={editor.isLoading || busy || blank}
          onClick={() => void editor.validate()}
        />
        <button
          type="button"
          data-testid="inspector-resource-editor-apply"
          disabled={editor.isLoading || busy || blank || !editor.canUpdate || !editor.dirty}
          onClick={editor.apply}
          className={primaryButton}
        >
          {editor.isApplying ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> : null}
          {editor.isApplying ? 'Applying...' : 'Apply Manifest'}
        </button>
      </div>
    </div>
  );
}
