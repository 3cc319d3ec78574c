'use client';

import { Check, ChevronDown, Folder, Globe, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useDismiss } from '@/components/ui/hooks/use-dismiss';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import {
  filterNamespaces,
  isSystemNamespace,
  type NamespaceCategory,
  namespaceCounts,
  podCountsByNamespace,
} from '../lib/selector-rules';

const shown = (namespace: string) => (namespace === 'all' ? 'All Namespaces' : namespace);

// Narrows every namespaced view to one namespace or to all of them.
export function NamespaceSelector({
  variant = 'header',
  className,
}: {
  variant?: 'header' | 'toolbar' | 'unified';
  className?: string;
}) {
  const current = useClusterStore((s) => s.currentNamespace);
  const names = useClusterStore((s) => s.availableNamespaces);
  const [open, setOpen] = useState(false);
  // Read only while open: the closed selector need not draw for every batch of pod changes.
  const pods = useClusterStore((s) => (open ? s.pods : undefined));
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<NamespaceCategory>('all');
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(root, open, close);
  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  const counts = useMemo(() => (pods ? podCountsByNamespace(pods) : new Map<string, number>()), [pods]);
  const totals = namespaceCounts(names);
  const listed = filterNamespaces(names, category, search);
  const choose = (namespace: string) => {
    useClusterStore.getState().setCurrentNamespace(namespace);
    toast.info(`Switched to namespace: ${shown(namespace)}`);
    close();
  };
  const chips: Array<[NamespaceCategory, string]> = [
    ['all', `All (${totals.all})`],
    ['workloads', `Apps (${totals.apps})`],
    ['system', `System (${totals.system})`],
  ];

  return (
    <div ref={root} className={cn('relative', className)} onClick={(event) => event.stopPropagation()}>
      <Tooltip content={`Filter by Namespace (Current: ${current})`} side="bottom">
        <button
          type="button"
          data-testid="namespace-selector-trigger"
          aria-label={`Select Kubernetes namespace, ns: ${shown(current)}`}
          aria-expanded={open}
          aria-haspopup="menu"
          onClick={() => setOpen((o) => !o)}
          className={cn(
            'flex h-8 items-center gap-1.5 rounded-md px-2 text-[12px] hover:bg-surface-hover',
            variant !== 'unified' && 'border border-border bg-surface',
            variant === 'toolbar' && 'h-7',
          )}
        >
          <Folder aria-hidden className="size-3.5 shrink-0 text-muted" />
          <span aria-hidden className="text-muted">
            ns:
          </span>
          <span className="max-w-[120px] truncate font-medium">{shown(current)}</span>
          <ChevronDown
            aria-hidden
            className={cn('size-3 shrink-0 text-muted transition-transform', open && 'rotate-180')}
          />
        </button>
      </Tooltip>
      {open ? (
        <div className="popover-in absolute left-0 top-full z-50 mt-2 w-[320px] max-w-[calc(100vw-2rem)] rounded-lg border border-border bg-surface-elevated shadow-2xl">
          <div className="flex items-baseline justify-between px-3 pt-2.5">
            <h2 className="text-[12px] font-semibold">Namespaces</h2>
            <span className="text-[11px] text-muted">{totals.all} available</span>
          </div>
          <div className="relative px-3 py-2">
            <input
              ref={input}
              type="text"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              onKeyDown={(event) => {
                event.stopPropagation();
                if (event.key === 'Escape') close();
              }}
              aria-label="Filter namespaces"
              placeholder="Search namespace..."
              className="h-7 w-full rounded border border-border bg-background px-2 pr-7 text-[12px] outline-none focus:border-accent"
            />
            {search ? (
              <Tooltip content="Clear search">
                <button
                  type="button"
                  aria-label="Clear search"
                  onClick={() => setSearch('')}
                  className="absolute right-4 top-1/2 -translate-y-1/2 rounded p-0.5 text-muted hover:text-foreground"
                >
                  <X className="size-3" />
                </button>
              </Tooltip>
            ) : null}
          </div>
          <div role="group" aria-label="Filter namespace categories" className="flex gap-1 px-3 pb-2">
            {chips.map(([id, text]) => (
              <button
                key={id}
                type="button"
                aria-pressed={category === id}
                onClick={() => setCategory(id)}
                className={cn(
                  'rounded-full border px-2 py-0.5 text-[11px]',
                  category === id
                    ? 'border-accent bg-accent/15 text-accent'
                    : 'border-border text-muted hover:text-foreground',
                )}
              >
                {text}
              </button>
            ))}
          </div>
          <div role="menu" aria-label="Available Namespaces" className="max-h-[240px] overflow-y-auto px-1.5">
            {listed.map((name) => (
              <button
                key={name}
                type="button"
                role="menuitem"
                data-testid="namespace-item"
                onClick={() => choose(name)}
                className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-[12px] hover:bg-surface-hover focus-visible:bg-surface-hover focus-visible:outline-none"
              >
                {name === 'all' ? (
                  <Globe aria-hidden className="size-3.5 text-muted" />
                ) : (
                  <Folder aria-hidden className="size-3.5 text-muted" />
                )}
                <span className="min-w-0 flex-1 truncate">{shown(name)}</span>
                <span className="rounded bg-surface-active px-1.5 font-mono text-[10px] text-muted">
                  {counts.get(name) ?? 0}
                </span>
                {isSystemNamespace(name) ? (
                  <span className="rounded bg-amber-500/15 px-1.5 text-[10px] text-amber-500">sys</span>
                ) : null}
                {name === current ? <Check aria-hidden className="size-3.5 text-accent" /> : null}
              </button>
            ))}
          </div>
          {listed.length === 0 ? (
            <div className="px-3 py-3 text-center text-[12px] text-muted">
              <p>No namespaces found</p>
              {search ? (
                <button
                  type="button"
                  onClick={() => {
                    setSearch('');
                    setCategory('all');
                  }}
                  className="mt-1 text-accent hover:underline"
                >
                  Clear filter
                </button>
              ) : null}
            </div>
          ) : null}
          <div className="flex justify-between border-t border-border px-3 py-1.5 text-[11px] text-muted">
            <span>Active: {current === 'all' ? 'All' : current}</span>
            <span>{listed.filter((n) => n !== 'all').length} shown</span>
          </div>
        </div>
      ) : null}
    </div>
  );
}
