'use client';

import { FolderOpen, FolderSearch } from 'lucide-react';
import type { FormEvent } from 'react';
import { useStore } from 'zustand';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import type { DriftStore } from '../lib/drift-store';
import { lastSegment } from '../lib/source-paths';

const button =
  'inline-flex h-7 items-center gap-1.5 rounded-md border bg-surface px-2.5 text-[12px] hover:bg-surface-hover disabled:opacity-60';
const primary =
  'inline-flex h-8 items-center gap-1.5 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60';

export function SourceForm({ store }: { store: DriftStore }) {
  const path = useStore(store, (s) => s.path);
  const recent = useStore(store, (s) => s.recentPaths);
  const scanning = useStore(store, (s) => s.isScanning);
  const dragActive = useStore(store, (s) => s.dragActive);
  const manualOpen = useStore(store, (s) => s.manualOpen);
  const { setPath, scan, pickFolder, toggleManual, scanRecent } = store.getState();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!scanning) void scan();
  };

  return (
    <form
      data-testid="gitops-source-form"
      onSubmit={submit}
      className="flex flex-col gap-3 rounded-xl border border-border bg-surface p-4"
    >
      <header>
        <h2 className="text-[14px] font-semibold">Manifest source</h2>
        <p className="text-[12px] text-muted">
          Choose a repository folder, drop it below, or reuse a recent source. Raw YAML is compared against the live
          cluster.
        </p>
      </header>
      <div
        className={cn(
          'flex flex-wrap items-center gap-3 rounded-lg border border-dashed p-3',
          dragActive ? 'border-accent bg-accent/10' : 'border-border',
        )}
      >
        <FolderOpen className="size-5 text-accent" />
        <div className="min-w-0 flex-1">
          <div className="text-[12px] font-medium">{dragActive ? 'Drop folder to scan' : 'Local manifest folder'}</div>
          <div className="truncate font-mono text-[11px] text-muted">{path || 'Drag and drop, or choose a folder'}</div>
        </div>
        <button type="button" data-testid="gitops-choose-folder" className={button} onClick={() => void pickFolder()}>
          <FolderSearch className="size-3.5" />
          Choose folder
        </button>
        <button type="button" data-testid="gitops-manual-toggle" className={button} onClick={toggleManual}>
          {manualOpen ? 'Hide path' : 'Enter path manually'}
        </button>
      </div>
      {manualOpen ? (
        <div className="flex gap-2">
          <input
            data-testid="gitops-source-path"
            aria-label="Local repository path"
            placeholder="/path/to/your/gitops/repository"
            value={path}
            onChange={(e) => setPath(e.target.value)}
            className="h-8 min-w-0 flex-1 rounded-md border bg-background px-2 font-mono text-[12px] outline-none focus:border-accent"
          />
          <button type="submit" data-testid="gitops-scan" className={primary} disabled={scanning || !path.trim()}>
            {scanning ? 'Scanning...' : 'Scan for drift'}
          </button>
        </div>
      ) : path ? (
        <div className="flex items-center gap-2 text-[12px]">
          <span className="min-w-0 flex-1 truncate font-mono text-muted">Selected: {path}</span>
          <button type="submit" data-testid="gitops-scan" className={primary} disabled={scanning}>
            Scan again
          </button>
        </div>
      ) : null}
      {recent.length > 0 ? (
        <div className="flex flex-wrap items-center gap-1.5 text-[11px]">
          <span className="text-muted">Recent</span>
          {recent.map((p) => (
            <button
              key={p}
              type="button"
              data-testid="gitops-recent-path"
              title={p}
              onClick={() => void scanRecent(p)}
              className="rounded-full border bg-background px-2 py-0.5 font-mono hover:bg-surface-hover"
            >
              {lastSegment(p)}
            </button>
          ))}
        </div>
      ) : null}
      <div className="flex flex-wrap items-center gap-2 text-[11px] text-muted">
        <Tooltip content="Secrets are excluded until redaction support is implemented.">
          <span className="rounded-full border px-2 py-0.5">raw YAML only</span>
        </Tooltip>
        Remote Git and controller sync are planned.
      </div>
    </form>
  );
}
