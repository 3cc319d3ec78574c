'use client';

import { FileText, FolderOpen, Sparkles, Upload, X } from 'lucide-react';
import { useRef, type DragEvent } from 'react';
import { Checkbox } from '@/components/ui/checkbox';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { droppedFiles, type PickedFile } from '../lib/kubeconfig-text';
import { selectedValidFiles, useImportDialog } from '../lib/import-dialog-store';

const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;
const firstSegment = (path: string) => (path.includes('/') ? path.split('/')[0]! : '');

function DetectedBanner() {
  const detected = useClusterStore((s) => s.detectedSystemConfigs);
  const setTab = useImportDialog((s) => s.setTab);
  const waiting = detected.filter((c) => !c.isImported);
  const pending = waiting.length;
  if (pending === 0) return null;
  // The files they would be read from, not an example path.
  const files = [...new Set(waiting.map((c) => c.filePath))];
  return (
    <div className="flex items-center gap-3 rounded-md border border-[#F08A42]/40 bg-[#F08A42]/10 px-3 py-2 text-[12px]">
      <Sparkles className="size-4 text-[#F08A42]" />
      <div className="flex-1">
        <div className="font-medium">Auto-Detected System Cluster Configs Found!</div>
        <div className="text-muted">
          {pending} cluster context(s) were found in the standard OS paths (in{' '}
          <code data-testid="kubeconfig-detected-files" className="font-mono">
            {files[0]}
          </code>
          {files.length > 1 ? ` and ${files.length - 1} more ${files.length === 2 ? 'file' : 'files'}` : ''}).
        </div>
      </div>
      <button
        type="button"
        onClick={() => setTab('auto')}
        className="h-7 rounded-md border bg-surface px-2.5 hover:bg-surface-hover"
      >
        View &amp; Select
      </button>
    </div>
  );
}

function FileList() {
  const files = useImportDialog((s) => s.discoveredFiles);
  const folderName = useImportDialog((s) => s.folderName);
  const alias = useImportDialog((s) => s.singleAliasName);
  const { set, toggleFile, removeFile, clearFiles } = useImportDialog.getState();
  if (files.length === 0) return null;
  if (files.length === 1) {
    const only = files[0]!;
    return (
      <div data-testid="kubeconfig-file-single" className="flex flex-col gap-2 rounded-md border p-3 text-[12px]">
        <div className="flex items-center gap-2">
          <FileText className="size-4 text-accent" />
          <span className="font-medium">{only.name}</span>
          <span className="text-muted">{kb(only.sizeBytes)}</span>
          <span className={cn('ml-auto', only.isValid ? 'text-emerald-500' : 'text-muted')}>
            {only.contexts.length > 0 ? `${only.contexts.length} context(s) found` : 'Validating syntax...'}
          </span>
          <button
            type="button"
            aria-label="Remove selection"
            onClick={clearFiles}
            className="rounded p-1 hover:bg-surface-hover"
          >
            <X className="size-3.5" />
          </button>
        </div>
        <div className="flex flex-wrap gap-1">
          {only.contexts.map((name) => (
            <span key={name} className="rounded bg-surface-hover px-1.5 py-px font-mono text-[10px]">
              ctx: {name}
            </span>
          ))}
        </div>
        <label className="flex flex-col gap-1">
          <span className="text-muted">Cluster Profile Alias (Optional)</span>
          <input
            value={alias}
            onChange={(e) => set({ singleAliasName: e.target.value })}
            className="h-8 rounded-md border bg-background px-2 outline-none focus:border-accent"
          />
        </label>
      </div>
    );
  }
  const selected = selectedValidFiles(files).length;
  const allSelected = selected === files.filter((f) => f.isValid).length;
  return (
    <div data-testid="kubeconfig-file-list" className="flex flex-col gap-2 rounded-md border p-3 text-[12px]">
      <div className="flex items-center gap-2">
        <FolderOpen className="size-4 text-accent" />
        <span className="font-medium">{folderName ? `Folder: ${folderName}` : 'Multi-File Selection'}</span>
        <span className="text-muted">
          {selected} of {files.length} selected
        </span>
        <button
          type="button"
          className="ml-auto rounded px-2 py-0.5 hover:bg-surface-hover"
          onClick={() => set({ discoveredFiles: files.map((f) => ({ ...f, selected: f.isValid && !allSelected })) })}
        >
          {allSelected ? 'Deselect All' : 'Select All'}
        </button>
        <button type="button" className="rounded px-2 py-0.5 hover:bg-surface-hover" onClick={clearFiles}>
          Clear
        </button>
      </div>
      <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto">
        {files.map((f) => (
          <li
            key={f.id}
            onClick={() => toggleFile(f.id)}
            className={cn(
              'flex cursor-pointer items-center gap-2 rounded px-2 py-1 hover:bg-surface-hover',
              !f.isValid && 'opacity-50',
            )}
          >
            <Checkbox readOnly checked={f.selected} disabled={!f.isValid} />
            <span className="truncate font-mono">{f.relativePath}</span>
            <span className="text-muted">{kb(f.sizeBytes)}</span>
            <span className="ml-auto flex gap-1">
              {f.contexts.length === 0 ? (
                <span className="text-muted">No contexts defined</span>
              ) : (
                <>
                  {f.contexts.slice(0, 3).map((name) => (
                    <span key={name} className="rounded bg-surface-hover px-1.5 py-px font-mono text-[10px]">
                      {name}
                    </span>
                  ))}
                  {f.contexts.length > 3 ? <span className="text-muted">+{f.contexts.length - 3} more</span> : null}
                </>
              )}
            </span>
            <button
              type="button"
              aria-label="Exclude file"
              onClick={(e) => {
                e.stopPropagation();
                removeFile(f.id);
              }}
              className="rounded p-0.5 hover:bg-surface-active"
            >
              <X className="size-3" />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function BrowseTab() {
  const isDragging = useImportDialog((s) => s.isDragging);
  const isReading = useImportDialog((s) => s.isReadingFiles);
  const { set, readFiles } = useImportDialog.getState();
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);

  const fromInput = (input: HTMLInputElement, folder: boolean) => {
    const picked: PickedFile[] = Array.from(input.files ?? [], (file) => ({
      file,
      path: folder ? file.webkitRelativePath || file.name : file.name,
    }));
    // Reset, so that the same choice can be made again.
    input.value = '';
    const folderName = folder ? firstSegment(picked[0]?.path ?? '') || 'Selected Folder' : '';
    if (picked.length > 0) void readFiles(picked, folderName);
  };

  const onDrop = async (event: DragEvent) => {
    event.preventDefault();
    set({ isDragging: false });
    const picked = await droppedFiles(event.dataTransfer.items, event.dataTransfer.files);
    if (picked.length > 0) void readFiles(picked, firstSegment(picked[0]!.path));
  };

  return (
    <div className="flex flex-col gap-3">
      <DetectedBanner />
      <div
        data-testid="kubeconfig-drop-zone"
        onDragOver={(e) => {
          e.preventDefault();
          if (!isDragging) set({ isDragging: true });
        }}
        onDragLeave={() => set({ isDragging: false })}
        onDrop={(e) => void onDrop(e)}
        className={cn(
          'flex flex-col items-center gap-2 rounded-lg border-2 border-dashed px-4 py-6 text-center text-[12px] transition-colors',
          isDragging ? 'border-accent bg-accent/10' : 'border-border',
        )}
      >
        <Upload className="size-6 text-accent" />
        <div className="text-[13px] font-medium">Drag &amp; Drop Kubeconfigs or Pick from Disk</div>
        <p className="max-w-md text-muted">
          Drop individual files or an entire folder containing multiple kubeconfig files. All valid configurations are
          auto-discovered and indexed.
        </p>
        {isReading ? <div className="text-accent">Scanning and parsing Kubeconfig files...</div> : null}
        <div className="flex gap-2">
          <button
            type="button"
            onClick={() => filesInput.current?.click()}
            className="h-8 rounded-md bg-accent px-3 font-medium text-accent-foreground hover:bg-accent-hover"
          >
            Choose File(s)
          </button>
          <button
            type="button"
            onClick={() => folderInput.current?.click()}
            className="h-8 rounded-md border bg-surface px-3 hover:bg-surface-hover"
          >
            Choose Entire Folder
          </button>
        </div>
        <input
          ref={filesInput}
          data-testid="kubeconfig-file-input"
          type="file"
          multiple
          hidden
          onChange={(e) => fromInput(e.currentTarget, false)}
        />
        <input
          ref={folderInput}
          type="file"
          hidden
          {...{ webkitdirectory: '', directory: '' }}
          onChange={(e) => fromInput(e.currentTarget, true)}
        />
      </div>
      <FileList />
      <p className="text-[11px] text-muted">
        Imported configurations are copied into Lumavane&apos;s own store, <code>~/.lumavane/clusters</code>. Your
        system default <code>~/.kube/config</code> is never overwritten.
      </p>
    </div>
  );
}
