'use client';

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { Check, Copy } from 'lucide-react';
import { useState } from 'react';
import { toast } from 'sonner';
import { Checkbox } from '@/components/ui/checkbox';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { Tooltip } from '@/components/ui/tooltip';
import {
  buildEndpoint,
  hostsFileCommand,
  isInClusterHost,
  readServerUrl,
  suggestedAddresses,
} from '@/lib/endpoint/endpoint-rules';
import { useClusterStore } from '@/stores/cluster-store';
import { onEnter } from '@/lib/keys/enter';

function HostsFileAlternative({ address, host }: { address: string; host: string }) {
  const { copied, copy } = useCopy('Copied /etc/hosts command to clipboard');
  const command = hostsFileCommand(address, host);
  return (
    <div className="flex flex-col gap-1.5 rounded-md border p-3 text-[12px]">
      <div className="font-medium">Alternative: Map hostname in /etc/hosts</div>
      {command ? (
        <div className="flex items-center gap-2">
          <code
            data-testid="endpoint-hosts-command"
            className="flex-1 rounded bg-background px-2 py-1 font-mono text-[11px] break-all"
          >
            {command}
          </code>
          <button
            type="button"
            onClick={() => void copy(command)}
            className="inline-flex h-7 items-center gap-1 rounded-md border bg-surface px-2 hover:bg-surface-hover"
          >
            {copied ? (
              <Check className="size-3.5 text-emerald-700 dark:text-emerald-500" />
            ) : (
              <Copy className="size-3.5" />
            )}
            {copied ? 'Copied' : 'Copy command'}
          </button>
        </div>
      ) : (
        <div data-testid="endpoint-hosts-hint" className="text-muted">
          Enter the node&apos;s IP address above to map {host || 'this host'} to it.
        </div>
      )}
    </div>
  );
}

function EndpointForm({ contextName, currentServer }: { contextName: string; currentServer: string }) {
  const contexts = useClusterStore((s) => s.availableContexts);
  const close = useClusterStore((s) => s.closeEndpointModal);
  const [input, setInput] = useState(currentServer);
  const [skipTls, setSkipTls] = useState(false);
  const [saving, setSaving] = useState(false);
  const host = readServerUrl(currentServer)?.hostname ?? currentServer;
  const internal = isInClusterHost(currentServer);
  const suggestions = suggestedAddresses(contexts, contextName);
  const target = input.trim() ? buildEndpoint(currentServer, input) : currentServer;

  const save = async () => {
    setSaving(true);
    try {
      const store = useClusterStore.getState();
      await store.updateEndpoint(contextName, target, skipTls);
      await store.switchContext(contextName);
      close();
    } catch {
      // The store has shown the failure; the dialog stays open.
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    close();
    toast.info(`Removing ${contextName}...`);
    if (await useClusterStore.getState().deleteContext(contextName)) toast.success(`Removed cluster: ${contextName}`);
  };

  return (
    <div className="flex flex-col gap-3 p-4 text-[12px]">
      {internal ? (
        <div className="rounded-md border border-amber-500/40 bg-amber-500/10 p-3">
          <div className="font-medium text-amber-700 dark:text-amber-500">Internal Domain Requires Node IP Address</div>
          <p className="text-muted">
            Cluster installers assign internal host names such as <code>{host}</code>, which this computer cannot
            resolve without the IP address of the control-plane node.
          </p>
        </div>
      ) : (
        <p className="text-muted">Update the API server address or proxy port for this cluster.</p>
      )}
      {suggestions.length > 0 ? (
        <div className="flex flex-wrap items-center gap-2">
          <span className="text-muted">Detected reachable IP from your other cluster:</span>
          {suggestions.map((s) => (
            <Tooltip key={s.ip} content={`From: ${s.source}`}>
              <button
                type="button"
                onClick={() => setInput(s.ip)}
                className="h-7 rounded-md border bg-surface px-2 hover:bg-surface-hover"
              >
                Use {s.ip} <span className="text-muted">({s.source})</span>
              </button>
            </Tooltip>
          ))}
        </div>
      ) : null}
      <label className="flex flex-col gap-1">
        <span className="font-medium">Enter Node IP or New Server URL:</span>
        <input
          data-testid="endpoint-modal-input"
          autoFocus
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onEnter(() => {
            if (!saving && target !== currentServer) void save();
          })}
          placeholder="192.168.1.20"
          className="h-8 rounded-md border bg-background px-2 font-mono outline-none focus:border-accent"
        />
      </label>
      <div>
        <span className="text-muted">Resulting Target: </span>
        <code data-testid="endpoint-modal-target" className="font-mono text-accent">
          {target}
        </code>
      </div>
      <label className="flex items-center gap-2">
        <Checkbox
          data-testid="endpoint-modal-skip-tls"
          checked={skipTls}
          onChange={(e) => setSkipTls(e.target.checked)}
        />
        <span>
          Skip TLS certificate verification <span className="text-muted">(insecure-skip-tls-verify)</span>
        </span>
      </label>
      {internal ? <HostsFileAlternative address={input} host={host} /> : null}
      <div className="flex items-center justify-between gap-2 border-t pt-3">
        <button
          type="button"
          onClick={() => void remove()}
          className="h-8 rounded-md border border-rose-500/40 px-3 text-rose-700 dark:text-rose-500 hover:bg-rose-500/10"
        >
          Remove Cluster
        </button>
        <div className="flex gap-2">
          <button
            type="button"
            data-testid="endpoint-modal-cancel"
            disabled={saving}
            onClick={close}
            className="h-8 rounded-md border bg-surface px-3 hover:bg-surface-hover disabled:opacity-50"
          >
            Cancel
          </button>
          <button
            type="button"
            data-testid="endpoint-modal-save"
            disabled={saving || target === currentServer}
            onClick={() => void save()}
            className="h-8 rounded-md bg-accent px-3 font-medium text-accent-foreground hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
          >
            Save &amp; Connect
          </button>
        </div>
      </div>
    </div>
  );
}

export function EndpointDialog() {
  const open = useClusterStore((s) => s.isEndpointModalOpen);
  const contextName = useClusterStore((s) => s.endpointModalContextName);
  const currentServer = useClusterStore((s) => s.endpointModalCurrentServer);
  const close = useClusterStore((s) => s.closeEndpointModal);
  const internal = isInClusterHost(currentServer);

  const returnFocus = useReturnFocus(open);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] backdrop-dim backdrop-blur-sm" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="endpoint-dialog"
          aria-describedby={undefined}
          className="glass-panel fixed top-1/2 left-1/2 z-[60] w-[min(560px,94vw)] -translate-x-1/2 -translate-y-1/2 rounded-xl"
        >
          <div className="flex items-center gap-2 border-b px-4 py-3">
            <Dialog.Title className="text-[14px] font-semibold">Configure API Server Endpoint</Dialog.Title>
            <span className="font-mono text-[12px] text-muted">{contextName}</span>
            {internal ? (
              <span className="rounded bg-amber-500/15 px-1.5 text-[10px] text-amber-700 dark:text-amber-500">
                Internal Hostname
              </span>
            ) : null}
          </div>
          {/* Mounted only while open, so the form starts afresh at each opening. */}
          <EndpointForm
            key={`${contextName}::${currentServer}`}
            contextName={contextName}
            currentServer={currentServer}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
