'use client';

// The engine's connectivity checks of one Service, with an optional port for
// an HTTP probe and a re-run.

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { CircleAlert, CircleCheck, CircleDashed, CircleX, RefreshCw, X } from 'lucide-react';
import { useState } from 'react';
import { ErrorBanner, StatusBadge } from '@/components/ui';
import type { ServiceCheck } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { checkTone, checkVariant, probePortOf, shownDetails, summaryBadge } from '../lib/check-presentation';
import { onEnter } from '@/lib/keys/enter';

const toneIcon = {
  pass: <CircleCheck className="size-4 text-emerald-700 dark:text-emerald-500" />,
  warning: <CircleAlert className="size-4 text-amber-700 dark:text-amber-500" />,
  fail: <CircleX className="size-4 text-rose-700 dark:text-rose-500" />,
  neutral: <CircleDashed className="size-4 text-muted" />,
};

function CheckCard({ check }: { check: ServiceCheck }) {
  const tone = checkTone(check.status);
  const details = shownDetails(check.details);
  return (
    <li data-testid="service-diagnostics-check" className="flex gap-3 rounded-lg border border-border bg-surface p-3">
      <span className="mt-0.5 shrink-0">{toneIcon[tone]}</span>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="text-[13px] font-medium text-foreground">{check.label}</span>
          <StatusBadge variant={checkVariant[tone]} label={check.status} />
        </div>
        <p className="mt-1 text-[12px] text-muted">{check.message}</p>
        {details.length > 0 ? (
          <pre className="mt-2 overflow-x-auto rounded-md bg-background px-2 py-1.5 font-mono text-[11px] text-muted">
            {details.join('\n')}
          </pre>
        ) : null}
      </div>
    </li>
  );
}

export function ServiceDiagnosticsDialog() {
  const target = useClusterStore((s) => s.diagnosticsTarget);
  const result = useClusterStore((s) => s.diagnosticsResult);
  const loading = useClusterStore((s) => s.isDiagnosticsLoading);
  const error = useClusterStore((s) => s.diagnosticsError);
  const [port, setPort] = useState('');
  // The field shows the target's port again whenever the target changes.
  const [portOf, setPortOf] = useState<typeof target>(null);
  if (portOf !== target) {
    setPortOf(target);
    setPort(target?.probePort !== undefined ? String(target.probePort) : '');
  }

  const returnFocus = useReturnFocus(Boolean(target));
  if (!target) return null;
  const store = useClusterStore.getState;
  const close = () => store().closeServiceDiagnostics();
  const rerun = () => {
    const probePort = probePortOf(port);
    void store().runServiceDiagnostics({
      namespace: target.namespace,
      serviceName: target.serviceName,
      ...(probePort !== undefined && { probePort }),
    });
  };
  const badge = summaryBadge(result?.summary, loading);
  const checks = result?.checks ?? [];

  return (
    <Dialog.Root open onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] backdrop-dim backdrop-blur-sm" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="service-diagnostics-modal"
          aria-describedby={undefined}
          className="glass-panel fixed top-1/2 left-1/2 z-[60] flex max-h-[88vh] w-[min(680px,94vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl"
        >
          <div className="flex items-start gap-3 border-b border-border px-4 py-3">
            <div className="min-w-0 flex-1">
              <Dialog.Title className="text-[14px] font-semibold">Service Connectivity Diagnostics</Dialog.Title>
              <p className="font-mono text-[12px] text-muted">
                {target.serviceName} · {target.namespace}
              </p>
            </div>
            <button
              type="button"
              aria-label="Close diagnostics"
              onClick={close}
              className="rounded-md p-1 text-muted hover:bg-surface-hover hover:text-foreground"
            >
              <X className="size-4" />
            </button>
          </div>
          <div className="flex flex-wrap items-center gap-3 border-b border-border px-4 py-2.5">
            <StatusBadge
              data-testid="service-diagnostics-summary"
              variant={badge.variant}
              label={badge.label}
              size="md"
              pulse={loading}
              className={cn(loading && 'animate-pulse')}
            />
            {result?.dnsName ? <span className="font-mono text-[12px] text-muted">{result.dnsName}</span> : null}
            <label className="ml-auto flex items-center gap-2 text-[12px] text-muted">
              Probe port
              <input
                inputMode="numeric"
                value={port}
                onChange={(e) => setPort(e.target.value)}
                onKeyDown={onEnter(() => {
                  if (!loading) rerun();
                })}
                placeholder="optional"
                aria-label="Probe port"
                className="h-7 w-24 rounded-md border border-border bg-background px-2 font-mono text-[12px] text-foreground outline-none focus:border-accent"
              />
            </label>
            <button
              type="button"
              onClick={rerun}
              disabled={loading}
              className="inline-flex h-7 items-center gap-1.5 rounded-md border border-border bg-surface px-2.5 text-[12px] hover:bg-surface-hover disabled:opacity-50"
            >
              <RefreshCw className={cn('size-3.5', loading && 'animate-spin')} />
              Re-run
            </button>
          </div>
          <div className="min-h-0 flex-1 overflow-y-auto px-4 py-3">
            {error ? <ErrorBanner message={error} className="mb-3" /> : null}
            {loading && checks.length === 0 ? (
              <p className="py-6 text-center text-[12px] text-muted">Running checks...</p>
            ) : (
              <ul className="flex flex-col gap-2">
                {checks.map((check) => (
                  <CheckCard key={check.id} check={check} />
                ))}
              </ul>
            )}
          </div>
          <div className="flex items-center justify-between border-t border-border px-4 py-2.5 text-[11px] text-muted">
            <span>
              {result ? `Generated ${new Date(result.generatedAt).toLocaleTimeString()}` : 'API-level checks'}
            </span>
            <button
              type="button"
              onClick={close}
              className="h-7 rounded-md border border-border bg-surface px-3 text-[12px] text-foreground hover:bg-surface-hover"
            >
              Close
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
