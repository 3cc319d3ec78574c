'use client';

import { Check, ChevronDown, Copy, RotateCw, ShieldAlert, Terminal, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { toast } from 'sonner';
import { cn } from '@/lib/cn';
import { retried } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import { useTabStore } from '@/stores/tab-store';
import { ErrorExplainer } from './error-explainer';
import { Tooltip } from './tooltip';
import { useCopy } from './hooks/use-copy';

export const DEFAULT_ERROR_MESSAGE =
  'An unexpected error occurred while communicating with the Kubernetes API server or the Lumavane engine.';

export interface ErrorCardProps {
  title?: string;
  message?: string;
  code?: string;
  details?: string | Error;
  onRetry?: () => unknown;
  secondaryAction?: { label: string; onClick: () => void };
  compact?: boolean;
  className?: string;
}

export function detailsText(details: string | Error | undefined): string | undefined {
  if (details === undefined) return undefined;
  if (typeof details === 'string') return details;
  return details.stack || details.message;
}

export function diagnosticReport(
  fields: { code: string; title: string; message: string; details: string | undefined },
  now: Date,
  userAgent: string,
): string {
  return JSON.stringify(
    {
      code: fields.code,
      title: fields.title,
      message: fields.message,
      details: fields.details ?? null,
      timestamp: now.toISOString(),
      userAgent,
    },
    null,
    2,
  );
}

function useRetry(onRetry: ErrorCardProps['onRetry']) {
  const [retrying, setRetrying] = useState(false);
  const retry = async () => {
    if (!onRetry) return;
    setRetrying(true);
    try {
      showTold(retried(await onRetry()));
    } catch {
      toast.error('Retry attempt failed');
    } finally {
      setRetrying(false);
    }
  };
  return { retrying, retry };
}

export function ErrorCard({
  title = 'Failed to load cluster resources',
  message = DEFAULT_ERROR_MESSAGE,
  code = 'ERR_K8S_API_UNAVAILABLE',
  details,
  onRetry,
  secondaryAction,
  compact = false,
  className,
}: ErrorCardProps) {
  const { retrying, retry } = useRetry(onRetry);
  const { copied, copy } = useCopy('Error diagnostic report copied to clipboard');
  const [tracebackOpen, setTracebackOpen] = useState(false);
  const openTab = useTabStore((s) => s.openTab);
  const detail = detailsText(details);
  const retryIcon = <RotateCw className={cn('size-3.5', retrying && 'animate-spin')} />;

  if (compact) {
    return (
      <div
        role="alert"
        data-testid="error-card-compact"
        className={cn('flex items-center gap-3 rounded-lg border border-rose-500/25 bg-rose-500/5 p-2.5', className)}
      >
        <div className="flex size-8 shrink-0 items-center justify-center rounded-md bg-rose-500/15 text-rose-500">
          <TriangleAlert className="size-4" />
        </div>
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <span className="truncate text-[12px] font-semibold">{title}</span>
            <span className="shrink-0 rounded bg-rose-500/10 px-1 font-mono text-[10px] text-rose-700 dark:text-rose-400">
              {code}
            </span>
          </div>
          <p className="truncate text-[11px] text-muted">{message}</p>
        </div>
        {onRetry ? (
          <button
            type="button"
            disabled={retrying}
            onClick={() => void retry()}
            className="inline-flex h-7 shrink-0 items-center gap-1 rounded-md border px-2 text-[11px] hover:bg-surface-hover disabled:opacity-60"
          >
            {retryIcon}
            Retry
          </button>
        ) : null}
      </div>
    );
  }

  const copyReport = () =>
    void copy(diagnosticReport({ code, title, message, details: detail }, new Date(), navigator.userAgent));

  return (
    <div
      role="alert"
      data-testid="error-card"
      className={cn(
        'glass-panel mx-auto flex w-full max-w-md animate-[fade-in_200ms_ease-out] flex-col items-center gap-3 rounded-xl p-6 text-center',
        className,
      )}
    >
      <div className="flex size-12 items-center justify-center rounded-xl bg-rose-500/15 text-rose-500">
        <ShieldAlert className="size-6" />
      </div>
      <span className="rounded-full bg-rose-500/10 px-2 py-0.5 font-mono text-[10px] text-rose-700 dark:text-rose-400">
        {code}
      </span>
      <h2 className="text-base font-semibold">{title}</h2>
      <p className="text-[13px] text-muted">{message}</p>
      <ErrorExplainer code={code} title={title} message={message} />
      <div className="flex flex-wrap justify-center gap-2">
        {onRetry ? (
          <button
            type="button"
            disabled={retrying}
            onClick={() => void retry()}
            className="inline-flex h-8 items-center gap-1.5 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
          >
            {retryIcon}
            Retry Request
          </button>
        ) : null}
        <button
          type="button"
          onClick={() =>
            secondaryAction
              ? secondaryAction.onClick()
              : openTab({ id: 'overview', title: 'Cluster Overview', closable: false })
          }
          className="inline-flex h-8 items-center rounded-md border px-3 text-[12px] font-medium hover:bg-surface-hover"
        >
          {secondaryAction ? secondaryAction.label : 'Back to Overview'}
        </button>
        <Tooltip content={copied ? 'Copied to clipboard' : 'Copy diagnostic report'}>
          <button
            type="button"
            aria-label="Copy diagnostic report"
            onClick={copyReport}
            className="inline-flex size-8 items-center justify-center rounded-md border text-muted hover:bg-surface-hover hover:text-foreground"
          >
            {copied ? <Check className="size-3.5" /> : <Copy className="size-3.5" />}
          </button>
        </Tooltip>
      </div>
      {detail !== undefined ? (
        <div className="w-full text-left">
          <button
            type="button"
            aria-expanded={tracebackOpen}
            onClick={() => setTracebackOpen((o) => !o)}
            className="flex w-full items-center gap-1.5 text-[11px] text-muted hover:text-foreground"
          >
            <Terminal className="size-3.5" />
            Technical Traceback & Diagnostics
            <ChevronDown className={cn('ml-auto size-3.5 transition-transform', tracebackOpen && 'rotate-180')} />
          </button>
          {tracebackOpen ? (
            <pre className="modern-scrollbar mt-2 max-h-40 select-text overflow-auto whitespace-pre-wrap break-words rounded-md bg-rose-500/5 p-2 font-mono text-[11px] text-rose-600 dark:text-rose-400">
              {detail}
            </pre>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
