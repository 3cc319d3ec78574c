'use client';

import { ArrowRight, Layers, RefreshCw, ServerOff, Sparkles } from 'lucide-react';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { buildEndpoint, suggestedAddresses } from '@/lib/endpoint/endpoint-rules';
import { Checkbox } from '@/components/ui/checkbox';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { diagnosisFacts } from '@/stores/cluster/contexts-slice';
import { notCurrentText } from '@/stores/cluster/currency';
import { probesRetried } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import { foundText } from '../lib/found-text';

export const LOOPBACK_SERVER = 'https://127.0.0.1:6443';
// An example private API-server address (no scheme: the export names no address beyond loopback).
const EXAMPLE_SERVER = '192.168.1.20:6443';

function Onboarding() {
  const detected = useClusterStore((s) => s.detectedSystemConfigs);
  const open = useClusterStore((s) => s.openKubeconfigModal);
  const first = detected[0];
  const fileName = first ? first.fileName || (first.filePath.split('/').pop() ?? '') : '';
  return (
    <div data-testid="cluster-onboarding" className="relative mx-auto w-full max-w-xl">
      <div className="absolute -inset-6 rounded-3xl bg-[#F08A42]/15 blur-2xl" aria-hidden />
      <div className="glass-card relative flex flex-col items-center gap-4 rounded-2xl p-8 text-center">
        <div className="flex size-12 items-center justify-center rounded-xl bg-[#F08A42]/15">
          <Layers className="size-6 text-[#F08A42]" />
        </div>
        <span className="rounded-full border border-[#F08A42]/40 px-2.5 py-0.5 text-[10px] font-semibold tracking-wider text-[#F08A42]">
          NO KUBECONFIG LOADED
        </span>
        <h2 className="text-xl font-semibold">No Kubernetes Cluster Configured</h2>
        <p className="text-[13px] text-muted">
          Select an auto-detected context from your local kubeconfigs, browse for a file, or paste kubeconfig YAML to
          begin.
        </p>
        {first ? (
          <div className="flex w-full items-center gap-2 rounded-md border border-[#F08A42]/40 bg-[#F08A42]/10 px-3 py-2 text-left text-[12px]">
            <Sparkles className="size-4 text-[#F08A42]" />
            <span className="flex-1">
              <span data-testid="onboarding-found">{foundText(detected)}</span>{' '}
              <span className="font-mono">{first.contextName}</span> <span className="text-muted">({fileName})</span>
            </span>
            <button
              type="button"
              onClick={() => open('auto')}
              className="h-7 rounded-md bg-[#F08A42] px-2.5 font-medium text-white hover:bg-[#FF9D5C]"
            >
              Add Cluster
            </button>
          </div>
        ) : null}
        <div className="flex gap-2">
          <button
            type="button"
            data-testid="onboarding-browse"
            onClick={() => open('browse')}
            className="h-9 rounded-md bg-[#F08A42] px-4 text-[13px] font-medium text-white hover:bg-[#FF9D5C]"
          >
            Browse File or Folder
          </button>
          <button
            type="button"
            data-testid="onboarding-paste"
            onClick={() => open('paste')}
            className="h-9 rounded-md border bg-surface px-4 text-[13px] hover:bg-surface-hover"
          >
            Paste YAML
          </button>
        </div>
      </div>
    </div>
  );
}

function CannotConnect() {
  const current = useClusterStore((s) => s.currentContext);
  const contexts = useClusterStore((s) => s.availableContexts);
  const diagnosis = useClusterStore((s) => s.diagnosticResult);
  const notCurrent = useClusterStore((s) => notCurrentText(s.reach, s.streamLoss, undefined));
  const open = useClusterStore((s) => s.openKubeconfigModal);
  const entry = contexts.find((c) => c.name === current);
  const server = entry?.server || LOOPBACK_SERVER;
  const [endpoint, setEndpoint] = useState(server);
  const [skipTls, setSkipTls] = useState(false);
  const [busy, setBusy] = useState(false);
  const [retrying, setRetrying] = useState(false);
  // Field and box follow the current server.
  const [shownFor, setShownFor] = useState(server);
  if (shownFor !== server) {
    setShownFor(server);
    setEndpoint(server);
    setSkipTls(false);
  }
  const detected = suggestedAddresses(contexts, current);
  const tlsFailed = diagnosis?.stages.tls !== undefined && !diagnosis.stages.tls.passed;
  const others = contexts.filter((c) => c.name !== current);

  const reconnect = async (address?: string, insecure?: boolean) => {
    const text = (address ?? endpoint).trim();
    if (!text) return;
    const next = buildEndpoint(server, text);
    setBusy(true);
    try {
      const store = useClusterStore.getState();
      await store.updateEndpoint(current, next, insecure ?? skipTls);
      setEndpoint(next);
      toast.info(`Connecting to ${next}...`);
      const switched = await store.switchContext(current);
      if (!switched.ok) throw new Error(switched.message);
      const answer = await store.diagnoseContext(current);
      if (answer?.status === 'connected') toast.success(`Connected to cluster! (${diagnosisFacts(answer).latency}ms)`);
      else if (answer?.status === 'degraded') toast.warning('Connected with restricted permissions.');
      else toast.error(`Connection failed: ${answer?.remediation || 'Check node IP & network'}`);
    } catch (error) {
      toast.error(`Update failed: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const retry = async () => {
    setRetrying(true);
    toast.info(`Attempting reconnection to ${current}...`);
    showTold(probesRetried(await useClusterStore.getState().diagnoseContext(current)));
    setRetrying(false);
  };

  return (
    <div
      data-testid="cluster-cannot-connect"
      className="glass-card mx-auto flex w-full max-w-xl flex-col gap-4 rounded-2xl p-6"
    >
      <div className="flex items-start gap-3">
        <div className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-rose-500/10">
          <ServerOff className="size-5 text-rose-500" />
        </div>
        <div>
          <h2 className="text-lg font-semibold">Cannot Connect to {current || 'Cluster'}</h2>
          <p className="text-[13px] text-muted">
            The API server at <span className="font-mono text-foreground">{server}</span> is unreachable.
          </p>
          {notCurrent ? (
            <p
              role="status"
              data-testid="connection-not-current"
              className="mt-1 text-[12px] text-amber-700 dark:text-amber-400"
            >
              {notCurrent}
            </p>
          ) : null}
        </div>
      </div>
      <div className="flex flex-col gap-2 rounded-lg border p-3 text-[12px]">
        <div className="font-medium">API Endpoint</div>
        {detected.length > 0 ? (
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-muted">Detected:</span>
            {detected.map((d) => (
              <button
                key={d.ip}
                type="button"
                disabled={busy}
                onClick={() => void reconnect(d.ip)}
                className="h-7 rounded-md border bg-surface px-2 hover:bg-surface-hover"
              >
                Use {d.ip}
              </button>
            ))}
          </div>
        ) : null}
        <div className="flex gap-2">
          <input
            data-testid="connection-endpoint-input"
            value={endpoint}
            onChange={(e) => setEndpoint(e.target.value)}
            placeholder={EXAMPLE_SERVER}
            className="h-8 flex-1 rounded-md border bg-background px-2 font-mono outline-none focus:border-accent"
          />
          <button
            type="button"
            data-testid="connection-reconnect"
            disabled={busy}
            onClick={() => void reconnect()}
            className="h-8 rounded-md bg-accent px-3 font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-50"
          >
            {busy ? 'Connecting...' : 'Reconnect'}
          </button>
        </div>
        <label className="flex items-center gap-2">
          <Checkbox checked={skipTls} onChange={(e) => setSkipTls(e.target.checked)} />
          Skip TLS certificate verification
        </label>
        {tlsFailed ? (
          <div className="flex items-center justify-between rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-amber-500">
            <span>TLS certificate mismatch</span>
            <button
              type="button"
              disabled={busy}
              onClick={() => void reconnect(undefined, true)}
              className="h-7 rounded-md border border-amber-500/50 px-2"
            >
              Bypass TLS
            </button>
          </div>
        ) : null}
      </div>
      {contexts.length > 1 ? (
        <div className="flex flex-col gap-2 text-[12px]">
          <span className="font-medium">Switch Cluster</span>
          <div className="flex flex-wrap gap-2">
            {others.slice(0, 3).map((c) => (
              <button
                key={c.name}
                type="button"
                onClick={() => void useClusterStore.getState().switchContext(c.name)}
                className="inline-flex h-7 items-center gap-1 rounded-md border bg-surface px-2 hover:bg-surface-hover"
              >
                <span className="max-w-[200px] truncate">{c.name}</span>
                <ArrowRight className="size-3" />
              </button>
            ))}
          </div>
        </div>
      ) : null}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={retrying}
          onClick={() => void retry()}
          className="inline-flex h-8 items-center gap-1.5 rounded-md border bg-surface px-3 text-[12px] hover:bg-surface-hover disabled:opacity-50"
        >
          <RefreshCw className={cn('size-3.5', retrying && 'animate-spin')} />
          Retry Connection
        </button>
        <button
          type="button"
          onClick={() => open('browse')}
          className="h-8 rounded-md border bg-surface px-3 text-[12px] hover:bg-surface-hover"
        >
          Switch Kubeconfig
        </button>
      </div>
    </div>
  );
}

// What the overview shows while the cluster is offline: a welcome without
// any kubeconfig, else help to reach the API server.
export function ClusterConnectionPanel({ className }: { className?: string }) {
  const known = useClusterStore((s) => s.availableContexts.length);
  useEffect(() => {
    void useClusterStore.getState().detectSystemConfigs();
  }, []);
  return (
    <div className={cn('flex w-full justify-center p-6', className)}>
      {known === 0 ? <Onboarding /> : <CannotConnect />}
    </div>
  );
}
