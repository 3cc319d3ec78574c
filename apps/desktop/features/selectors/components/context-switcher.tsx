'use client';

import { Check, ChevronDown, Server, Settings2, Stethoscope, Trash2, Upload } from 'lucide-react';
import { type KeyboardEvent, useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useDismiss } from '@/components/ui/hooks/use-dismiss';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { ConfirmBox } from '@/features/kubeconfig/components/confirm-box';
import { isInClusterHost } from '@/lib/endpoint/endpoint-rules';
import { type ClusterState, type ContextEntry, useClusterStore } from '@/stores/cluster-store';
import { shownLatency } from '@/stores/cluster/currency';
import { emptyListText, filterContexts, providerBadge } from '../lib/selector-rules';

const ENDPOINT_DIALOG_DELAY_MS = 50;

function ProviderChip({ provider }: { provider: string | undefined }) {
  const badge = providerBadge(provider);
  return <span className={cn('rounded px-1.5 text-[10px] font-medium leading-4', badge.tone)}>{badge.text}</span>;
}

// Connects to the chosen context once the inspector is left; an info toast
// while it connects, gone once the connection state is known (the status bar
// says it) or the switch is over; the store reports failures.
function connect(name: string) {
  useClusterStore.getState().leaveInspector(() => {
    const id = toast.info(`Connecting to cluster: ${name}...`);
    // The switch marks the context "checking" before its first wait.
    const switching = useClusterStore.getState().switchContext(name);
    const connecting = (state: ClusterState) => state.currentContext === name && state.connectionStatus === 'checking';
    const unsubscribe = useClusterStore.subscribe((state) => {
      if (!connecting(state)) done();
    });
    function done() {
      unsubscribe();
      toast.dismiss(id);
    }
    if (!connecting(useClusterStore.getState())) done();
    void switching.finally(done);
  });
}

async function removeContext(name: string) {
  toast.info(`Removing ${name}...`);
  if (await useClusterStore.getState().deleteContext(name)) toast.success(`Cluster removed: ${name}`);
}

export async function diagnoseActive() {
  toast.info('Running connection diagnostic probe...');
  const store = useClusterStore.getState();
  const answer = await store.diagnoseContext(store.currentContext);
  if (answer?.status === 'connected')
    toast.success(`Connection verified! ${answer.serverVersion ?? ''} (${answer.latencyMs}ms)`);
  else if (answer?.status === 'degraded') toast.warning('Cluster connected with restricted RBAC privileges.');
  else toast.error(`Connection failed: ${answer?.remediation || 'Check API endpoint'}`);
}

function ContextItem({
  entry,
  current,
  close,
  askRemove,
}: {
  entry: ContextEntry;
  current: boolean;
  close: () => void;
  askRemove: (name: string) => void;
}) {
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      connect(entry.name);
      close();
    }
  };
  return (
    <div
      role="menuitem"
      tabIndex={0}
      data-testid="context-item"
      data-context-name={entry.name}
      onClick={() => {
        connect(entry.name);
        close();
      }}
      onKeyDown={onKey}
      className="group flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 outline-none hover:bg-surface-hover focus-visible:bg-surface-hover"
    >
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5">
          <span className={cn('truncate text-[12px]', current && 'font-semibold')}>{entry.name}</span>
          <ProviderChip provider={entry.provider} />
          {isInClusterHost(entry.server) ? (
            <span className="rounded bg-amber-500/15 px-1.5 text-[10px] leading-4 text-amber-500">internal</span>
          ) : null}
        </div>
        <div className="truncate font-mono text-[10px] text-muted">{entry.server}</div>
      </div>
      <Tooltip content="Configure endpoint IP / URL">
        <button
          type="button"
          data-testid="configure-endpoint-btn"
          aria-label={`Configure endpoint for ${entry.name}`}
          onClick={(event) => {
            event.stopPropagation();
            close();
            setTimeout(
              () => useClusterStore.getState().openEndpointModal(entry.name, entry.server),
              ENDPOINT_DIALOG_DELAY_MS,
            );
          }}
          className="rounded p-1 text-muted hover:bg-surface-active hover:text-foreground"
        >
          <Settings2 className="size-3.5" />
        </button>
      </Tooltip>
      <Tooltip content="Remove this cluster">
        <button
          type="button"
          data-testid="remove-cluster-btn"
          aria-label={`Remove cluster ${entry.name}`}
          onClick={(event) => {
            event.stopPropagation();
            askRemove(entry.name);
          }}
          className="rounded p-1 text-muted hover:bg-rose-500/15 hover:text-rose-500"
        >
          <Trash2 className="size-3.5" />
        </button>
      </Tooltip>
      {shownLatency(entry.latencyMs, entry.status) > 0 ? (
        <span className="font-mono text-[10px] text-muted">{entry.latencyMs}ms</span>
      ) : null}
      {current ? <Check aria-hidden className="size-3.5 text-accent" /> : null}
    </div>
  );
}

// The kubeconfig contexts: connect, repair an endpoint, remove, import, diagnose.
export function ContextSwitcher({
  variant = 'default',
  className,
}: {
  variant?: 'default' | 'unified';
  className?: string;
}) {
  const current = useClusterStore((s) => s.currentContext);
  const entries = useClusterStore((s) => s.availableContexts);
  const status = useClusterStore((s) => s.connectionStatus);
  const latencyMs = useClusterStore((s) => shownLatency(s.latencyMs, s.connectionStatus));
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  // A removal drops the context's stored credentials, so it is asked first.
  const [removing, setRemoving] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(root, open, close);
  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  const matches = filterContexts(entries, search);
  const currentEntry = entries.find((e) => e.name === current);
  const items = () => Array.from(list.current?.querySelectorAll<HTMLElement>('[data-testid="context-item"]') ?? []);

  const onInputKey = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === 'Escape') close();
    else if (event.key === 'ArrowDown') {
      event.preventDefault();
      items()[0]?.focus();
    } else if (event.key === 'Enter' && matches[0]) {
      connect(matches[0].name);
      close();
    }
  };
  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const all = items();
    const at = all.findIndex((el) => el === document.activeElement);
    if (event.key === 'ArrowDown') all[Math.min(at + 1, all.length - 1)]?.focus();
    else if (at <= 0) input.current?.focus();
    else all[at - 1]?.focus();
  };

  const label = current || 'Select Cluster';
  return (
    <div ref={root} className={cn('relative', className)} onClick={(event) => event.stopPropagation()}>
      <Tooltip content={`Active Context: ${current || 'None'} (${status})`} side="bottom">
        <button
          type="button"
          data-testid="context-switcher-trigger"
          // The name holds the shown text (name, provider, latency) and the status.
          aria-label={`Active Kubernetes cluster: ${label} ${providerBadge(currentEntry?.provider).text}${latencyMs > 0 ? ` (${latencyMs}ms)` : ''}, status ${status}`}
          aria-expanded={open}
          aria-haspopup="menu"
          onClick={() => {
            // Each opening starts with an empty search: a kept one would join the next typing.
            if (!open) setSearch('');
            setOpen(!open);
          }}
          className={cn(
            'flex h-8 max-w-[170px] items-center gap-1.5 rounded-md px-2 text-[12px] hover:bg-surface-hover sm:max-w-none',
            variant === 'default' && 'border border-border bg-surface',
          )}
        >
          <Server aria-hidden className="size-3.5 shrink-0 text-muted" />
          <span className="max-w-[90px] truncate font-medium sm:max-w-[130px]">{label}</span>{' '}
          {/* Shown for the eye; the name carries the context and its status. */}
          <span aria-hidden className="hidden items-center gap-1.5 sm:flex">
            <ProviderChip provider={currentEntry?.provider} />
            {latencyMs > 0 ? <span className="font-mono text-[10px] text-muted">({latencyMs}ms)</span> : null}
          </span>
          <ChevronDown
            aria-hidden
            className={cn('size-3 shrink-0 text-muted transition-transform', open && 'rotate-180')}
          />
        </button>
      </Tooltip>
      {open ? (
        <div className="popover-in absolute left-0 top-full z-50 mt-2 w-[360px] max-w-[calc(100vw-2rem)] rounded-lg border border-border bg-surface-elevated shadow-2xl">
          <div className="flex items-baseline justify-between px-3 pt-2.5">
            <h2 className="text-[12px] font-semibold">Cluster Contexts</h2>
            <span className="text-[11px] text-muted">{entries.length} configured</span>
          </div>
          <div className="px-3 py-2">
            <input
              ref={input}
              type="text"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              onKeyDown={onInputKey}
              aria-label="Filter cluster contexts"
              placeholder="Search cluster or endpoint..."
              className="h-7 w-full rounded border border-border bg-background px-2 text-[12px] outline-none focus:border-accent"
            />
          </div>
          {removing ? (
            <div className="px-3 pb-2">
              <ConfirmBox
                question={`Remove cluster context '${removing}' from Lumavane?`}
                onAnswer={(yes) => {
                  setRemoving(null);
                  if (yes) void removeContext(removing);
                }}
              />
            </div>
          ) : null}
          <div
            ref={list}
            role="menu"
            aria-label="Available Clusters"
            onKeyDown={onListKey}
            className="max-h-[240px] overflow-y-auto px-1.5"
          >
            {matches.map((entry) => (
              <ContextItem
                key={entry.name}
                entry={entry}
                current={entry.name === current}
                close={close}
                askRemove={setRemoving}
              />
            ))}
          </div>
          {matches.length === 0 ? (
            <p role="status" className="px-3 py-3 text-center text-[12px] text-muted">
              {emptyListText(entries.length)}
            </p>
          ) : null}
          <div className="mt-1 flex flex-col gap-0.5 border-t border-border p-1.5 text-[12px]">
            <button
              type="button"
              onClick={() => {
                useClusterStore.getState().openKubeconfigModal('browse');
                close();
              }}
              className="flex items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-surface-hover"
            >
              <Upload className="size-3.5 text-muted" /> Import or Add Kubeconfig...
            </button>
            <button
              type="button"
              onClick={() => {
                close();
                void diagnoseActive();
              }}
              className="flex items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-surface-hover"
            >
              <Stethoscope className="size-3.5 text-muted" /> Diagnose Active Connection
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
