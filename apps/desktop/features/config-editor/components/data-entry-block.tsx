'use client';

import { Eye, EyeOff, Trash2 } from 'lucide-react';
import type { Ref } from 'react';
import { CodeEditor, type CodeEditorHandle } from '@/components/ui/code-editor';
import { valueLineCount, type DataEntry } from '../lib/data-entries';

const MASK = '\u2022';

export interface DataEntryBlockProps {
  entry: DataEntry;
  position: number;
  isSecret: boolean;
  shown: boolean;
  disabled: boolean;
  onChange: (patch: Partial<Pick<DataEntry, 'key' | 'value'>>) => void;
  // At once on the first keystroke in the value, before its text is read out.
  onValueEdit: () => void;
  valueEditor: Ref<CodeEditorHandle>;
  onRemove: () => void;
  onToggleShown: () => void;
}

export function DataEntryBlock({
  entry,
  position,
  isSecret,
  shown,
  disabled,
  onChange,
  onValueEdit,
  valueEditor,
  onRemove,
  onToggleShown,
}: DataEntryBlockProps) {
  const lines = valueLineCount(entry.value);
  const masked = isSecret && !shown;
  return (
    <div data-testid="config-data-entry" className="space-y-2 rounded-lg border border-border bg-background p-3">
      <div className="flex items-center gap-2">
        <label className="text-[11px] font-semibold text-muted" htmlFor={`${entry.id}-key`}>
          Key
        </label>
        <input
          id={`${entry.id}-key`}
          aria-label={`Key ${position}`}
          placeholder="Key"
          value={entry.key}
          disabled={disabled}
          onChange={(e) => onChange({ key: e.target.value })}
          className="min-w-0 flex-1 rounded-md border border-border bg-surface px-2 py-1 font-mono text-xs text-foreground outline-none focus:border-accent"
        />
        {entry.binary ? (
          <span className="rounded border border-border px-1.5 text-[10px] font-semibold text-muted">base64</span>
        ) : null}
        <button
          type="button"
          aria-label={entry.key.trim() ? `Remove ${entry.key.trim()}` : 'Remove entry'}
          disabled={disabled}
          onClick={onRemove}
          className="rounded-md p-1 text-muted hover:bg-surface-hover hover:text-rose-500 disabled:opacity-50"
        >
          <Trash2 className="h-3.5 w-3.5" />
        </button>
      </div>
      <div className="flex items-center gap-2 text-[11px] text-muted">
        <span className="font-semibold">Value</span>
        <span>{`${lines} ${lines === 1 ? 'line' : 'lines'}`}</span>
        {isSecret ? (
          <button
            type="button"
            aria-label={shown ? 'Hide value' : 'Show value'}
            onClick={onToggleShown}
            className="ml-auto rounded-md p-1 hover:bg-surface-hover hover:text-foreground"
          >
            {shown ? <EyeOff className="h-3.5 w-3.5" /> : <Eye className="h-3.5 w-3.5" />}
          </button>
        ) : null}
      </div>
      <CodeEditor
        // A hidden secret value is shown masked and cannot be edited until shown,
        // so typing never lands in the mask, and a save never reads it back.
        ref={masked ? undefined : valueEditor}
        aria-label={`Value ${position}`}
        value={masked ? MASK.repeat(entry.value.length) : entry.value}
        readOnly={masked || disabled}
        onChange={(value) => onChange({ value })}
        onEdit={onValueEdit}
        style={{ height: Math.min(360, Math.max(64, lines * 18 + 16)) }}
        className="w-full rounded-md border border-border bg-surface py-1.5 pl-2 font-mono text-xs leading-[18px] text-foreground focus-within:border-accent"
      />
    </div>
  );
}
