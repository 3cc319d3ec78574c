'use client';

import { FileQuestionMark } from 'lucide-react';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { useTabStore } from '@/stores/tab-store';
import { shortcutText, usePlatform } from '@/lib/keys/shortcuts';

export interface NotFoundStateProps {
  title?: string;
  resourceName?: string;
  resourceKind?: string;
  message?: string;
  searchQuery?: string;
  onResetSearch?: () => void;
  className?: string;
}

export function notFoundTitle(kind: string, resourceName?: string, title?: string): string {
  if (title) return title;
  if (resourceName) return `${kind} "${resourceName}" Not Found`;
  return `${kind} Not Found`;
}

export function notFoundMessage(kind: string, namespace: string, searchQuery?: string, message?: string): string {
  if (message) return message;
  const lower = kind.toLowerCase();
  if (searchQuery) return `No ${lower} matching "${searchQuery}" was found in namespace "${namespace}".`;
  return `The requested ${lower} does not exist in the active cluster context or may have been deleted.`;
}

export function NotFoundState({
  title,
  resourceName,
  resourceKind = 'Resource',
  message,
  searchQuery,
  onResetSearch,
  className,
}: NotFoundStateProps) {
  const namespace = useClusterStore((s) => s.currentNamespace);
  const setCurrentNamespace = useClusterStore((s) => s.setCurrentNamespace);
  const openTab = useTabStore((s) => s.openTab);
  const platform = usePlatform();
  const button = 'inline-flex h-8 items-center rounded-md px-3 text-[12px] font-medium transition-colors';

  return (
    <div className={cn('relative flex h-full w-full items-center justify-center overflow-hidden p-6', className)}>
      <div
        aria-hidden
        className="pointer-events-none absolute -top-24 left-1/2 size-72 -translate-x-1/2 rounded-full bg-accent/10 blur-3xl"
      />
      <div
        aria-hidden
        className="pointer-events-none absolute -bottom-24 left-1/2 size-72 -translate-x-1/2 rounded-full bg-blue-500/10 blur-3xl"
      />
      <div className="glass-panel relative flex w-full max-w-md flex-col items-center rounded-xl p-8 text-center">
        <div className="relative mb-4 flex size-16 items-center justify-center rounded-2xl border bg-surface-hover">
          <FileQuestionMark className="size-7 text-muted" />
          <span className="absolute -right-2 -top-2 rounded-md bg-accent px-1.5 font-mono text-[10px] font-bold text-accent-foreground">
            404
          </span>
        </div>
        <div className="mb-3 flex items-center gap-2">
          <span className="rounded border px-1.5 py-0.5 font-mono text-[10px] text-muted">{resourceKind}</span>
          {resourceName ? (
            <span className="max-w-[200px] truncate rounded bg-accent/10 px-1.5 py-0.5 font-mono text-[10px] text-accent">
              {resourceName}
            </span>
          ) : null}
        </div>
        <h2 className="text-lg font-semibold">{notFoundTitle(resourceKind, resourceName, title)}</h2>
        <p className="mt-2 text-[13px] text-muted">{notFoundMessage(resourceKind, namespace, searchQuery, message)}</p>
        <div className="mt-5 w-full rounded-lg border bg-surface-hover p-3 text-left text-[12px]">
          <p className="mb-1 font-medium">Troubleshooting Tips:</p>
          <ul className="list-disc space-y-0.5 pl-4 text-muted">
            <li>
              Check namespace filter (current: <strong className="text-foreground">{namespace}</strong>)
            </li>
            <li>Resource may have terminated or moved nodes</li>
            <li>Use {shortcutText('Mod+K', platform)} to jump to any known resource</li>
          </ul>
        </div>
        <div className="mt-5 flex flex-wrap justify-center gap-2">
          {searchQuery && onResetSearch ? (
            <button
              type="button"
              onClick={onResetSearch}
              className={cn(button, 'bg-accent text-accent-foreground hover:bg-accent-hover')}
            >
              Clear Filter
            </button>
          ) : null}
          {namespace !== 'all' ? (
            <button
              type="button"
              onClick={() => setCurrentNamespace('all')}
              className={cn(button, 'border hover:bg-surface-hover')}
            >
              Switch to All Namespaces
            </button>
          ) : null}
          <button
            type="button"
            onClick={() => openTab({ id: 'overview', title: 'Cluster Overview', closable: false })}
            className={cn(button, 'border hover:bg-surface-hover')}
          >
            Overview
          </button>
          <button
            type="button"
            onClick={() => openTab({ id: 'pods', title: 'Pods', closable: true })}
            className={cn(button, 'border hover:bg-surface-hover')}
          >
            Pods
          </button>
        </div>
      </div>
    </div>
  );
}
