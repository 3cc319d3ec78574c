'use client';

import { Check, CheckCircle2, ChevronDown, Copy, Info, RefreshCw, ShieldAlert, X, XCircle } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { useFocusTrap } from '@/components/ui/hooks/use-focus-trap';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { stageRows } from '../lib/diagnostic-stages';

const SHOW_DELAY_MS = 20;
const UNMOUNT_DELAY_MS = 250;

const chipTone = {
  emerald: 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-400',
  rose: 'bg-rose-500/15 text-rose-700 dark:text-rose-400',
  sky: 'bg-sky-500/15 text-sky-700 dark:text-sky-400',
  amber: 'bg-amber-500/15 text-amber-700 dark:text-amber-400',
} as const;

// Mounted at once and shown a moment later so the panel slides in; hidden at
// once and unmounted after the slide out.
function useSlide(open: boolean) {
  const [mounted, setMounted] = useState(open);
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    if (open) {
      const mount = setTimeout(() => setMounted(true));
      const show = setTimeout(() => setVisible(true), SHOW_DELAY_MS);
      return () => {
        clearTimeout(mount);
        clearTimeout(show);
      };
    }
    const hide = setTimeout(() => setVisible(false));
    const unmount = setTimeout(() => setMounted(false), UNMOUNT_DELAY_MS);
    return () => {
      clearTimeout(hide);
      clearTimeout(unmount);
    };
  }, [open]);
  return { mounted: mounted || open, visible: visible && open };
}

export function DiagnosticsDrawer({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { mounted, visible } = useSlide(isOpen);
  const diagnosis = useClusterStore((s) => s.diagnosticResult);
  const context = useClusterStore((s) => s.currentContext);
  const serverVersion = useClusterStore((s) => s.serverVersion);
  const storeLatency = useClusterStore((s) => s.latencyMs);
  const [running, setRunning] = useState(false);
  const [raw, setRaw] = useState(false);
  const { copied, copy } = useCopy('Diagnostics JSON copied to clipboard');
  const panel = useRef<HTMLElement>(null);
  useFocusTrap(panel, isOpen && mounted);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);

  if (!mounted) return null;
  const rows = stageRows(diagnosis);
  const allPassed = rows.every((r) => r.passed);
  const json = diagnosis ? JSON.stringify(diagnosis, null, 2) : '';

  const rerun = async () => {
    setRunning(true);
    toast.info('Executing 4-stage cluster diagnostic probe...');
    try {
      // diagnoseContext answers null when the request failed; only a real answer is "completed".
      const answer = await useClusterStore.getState().diagnoseContext(context);
      if (answer) toast.success('Diagnostic probe completed!');
      else toast.error('Diagnostic probe failed: the engine gave no diagnosis');
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="fixed inset-0 z-[900]" role="dialog" aria-modal="true" aria-labelledby="diagnostics-drawer-title">
      <div
        aria-hidden
        data-testid="diagnostics-backdrop"
        onClick={onClose}
        className={cn(
          'backdrop-dim absolute inset-0 transition-opacity duration-200',
          visible ? 'opacity-100' : 'opacity-0',
        )}
      />
      <aside
        ref={panel}
        tabIndex={-1}
        data-testid="diagnostics-drawer"
        className={cn(
          'absolute inset-y-0 right-0 flex w-full max-w-lg flex-col border-l border-border bg-surface-elevated shadow-2xl transition-transform sm:max-w-xl',
          visible ? 'translate-x-0 duration-[250ms]' : 'translate-x-full duration-200',
        )}
      >
        <header className="flex items-start gap-3 border-b border-border px-5 py-4">
          <div className="min-w-0 flex-1">
            <h2 id="diagnostics-drawer-title" className="text-[15px] font-semibold">
              Connection &amp; Security Diagnostics
            </h2>
            <p className="mt-0.5 font-mono text-[11px] text-muted">
              {context || 'default'} • K8s {serverVersion || 'Unknown'}
            </p>
          </div>
          <Tooltip content="Close diagnostics" shortcut="Esc">
            <button
              type="button"
              aria-label="Close diagnostics drawer"
              onClick={onClose}
              className="rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground"
            >
              <X className="size-4" />
            </button>
          </Tooltip>
        </header>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">
          <div
            data-testid="diagnostics-verdict"
            className={cn(
              'rounded-lg border p-3',
              allPassed ? 'border-emerald-500/30 bg-emerald-500/10' : 'border-amber-500/30 bg-amber-500/10',
            )}
          >
            <p
              className={cn(
                'text-[13px] font-semibold',
                allPassed ? 'text-emerald-700 dark:text-emerald-500' : 'text-amber-700 dark:text-amber-500',
              )}
            >
              {allPassed ? 'Cluster API Connected & Authenticated' : 'Diagnostic Verification Incomplete'}
            </p>
            <p className="mt-1 text-[12px] text-muted">
              {allPassed
                ? `All 4 verification pipeline probes succeeded. Total API round-trip latency measured at ${diagnosis?.latencyMs ?? storeLatency}ms.`
                : 'One or more verification pipeline probes reported a failure or warning. Review the stages below.'}
            </p>
          </div>
          <div>
            <h3 className="mb-2 text-[11px] font-semibold uppercase tracking-wider text-muted">Live Probe Stages</h3>
            <div className="space-y-2">
              {rows.map((row) => (
                <div
                  key={row.name}
                  data-testid={`diagnostics-stage-${row.name}`}
                  className="rounded-lg border border-border p-3"
                >
                  <div className="flex items-center gap-2">
                    {row.passed ? (
                      <CheckCircle2 className="size-4 text-emerald-700 dark:text-emerald-500" />
                    ) : row.failTone === 'amber' ? (
                      <ShieldAlert className="size-4 text-amber-700 dark:text-amber-500" />
                    ) : (
                      <XCircle className="size-4 text-rose-700 dark:text-rose-500" />
                    )}
                    <span className="flex-1 text-[12px] font-medium">{row.title}</span>
                    {row.latency ? (
                      <span className="rounded bg-surface-active px-1.5 font-mono text-[10px] text-muted">
                        {row.latency}
                      </span>
                    ) : null}
                    {row.chip ? (
                      <span className={cn('rounded px-1.5 text-[10px] font-medium', chipTone[row.chip.tone])}>
                        {row.chip.text}
                      </span>
                    ) : null}
                  </div>
                  <p className="mt-1 font-mono text-[10px] text-muted">{row.detail}</p>
                  <p className="mt-1 text-[12px]">{row.message}</p>
                </div>
              ))}
            </div>
          </div>
          <div className="flex gap-2 rounded-lg border border-border bg-surface p-3 text-[12px]">
            <Info className="mt-0.5 size-4 shrink-0 text-sky-700 dark:text-sky-500" />
            <div>
              <p className="font-medium">Local Engine, No Telemetry</p>
              <p className="mt-0.5 text-muted">
                Cluster access runs through the engine on this machine. Your kubeconfig credentials are sent only to the
                cluster&apos;s API server, through any proxy your kubeconfig or environment configures; nothing is sent
                anywhere else.
              </p>
            </div>
          </div>
          <div className="rounded-lg border border-border">
            <button
              type="button"
              aria-expanded={raw}
              onClick={() => setRaw((r) => !r)}
              className="flex w-full items-center gap-2 px-3 py-2 text-left text-[12px] hover:bg-surface-hover"
            >
              <ChevronDown className={cn('size-3.5 transition-transform', !raw && '-rotate-90')} />
              <span className="flex-1">Inspect Raw Diagnostic JSON</span>
              <span className="font-mono text-[10px] text-muted">JSON-RPC 2.0</span>
            </button>
            {raw ? (
              <pre className="max-h-56 overflow-auto border-t border-border p-3 font-mono text-[11px]">{json}</pre>
            ) : null}
          </div>
        </div>
        <footer className="flex gap-2 border-t border-border px-5 py-3">
          <button
            type="button"
            onClick={() => {
              if (diagnosis) void copy(json);
            }}
            className="flex items-center gap-1.5 rounded-md border border-border px-3 py-1.5 text-[12px] hover:bg-surface-hover"
          >
            {copied ? (
              <Check className="size-3.5 text-emerald-700 dark:text-emerald-500" />
            ) : (
              <Copy className="size-3.5" />
            )}
            {copied ? 'Copied' : 'Copy JSON'}
          </button>
          <button
            type="button"
            disabled={running}
            onClick={() => void rerun()}
            className="ml-auto flex items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
          >
            <RefreshCw className={cn('size-3.5', running && 'animate-spin')} />
            {running ? 'Probing...' : 'Re-run Diagnostics'}
          </button>
        </footer>
      </aside>
    </div>
  );
}
