'use client';

// The Diagnose tab of a pod: the engine's verdict, its evidence and what to
// do next, for the pod and context the inspector shows.

import { RefreshCw } from 'lucide-react';
import { ErrorBanner, Skeleton, StatusBadge } from '@/components/ui';
import { cn } from '@/lib/cn';
import { timeOfDay } from '@/lib/time/time-of-day';
import { usePodDiagnosis } from '../hooks/use-pod-diagnosis';
import { generatedText, severityBadge } from '../lib/diagnosis-presentation';
import {
  CommandsSection,
  ContainersSection,
  EventsSection,
  EvidenceSection,
  FixesSection,
  SummaryCard,
} from './diagnosis-sections';

export interface PodTroubleshootingAssistantProps {
  contextName: string;
  namespace: string;
  name: string;
}

const justNow = (t: string) => timeOfDay(t, 'just now');

export function PodTroubleshootingAssistant({ contextName, namespace, name }: PodTroubleshootingAssistantProps) {
  const { result, loading, error, refresh } = usePodDiagnosis(contextName, namespace, name);
  const badge = result ? severityBadge(result.severity) : null;
  return (
    <div data-testid="pod-troubleshooting-assistant" className="flex flex-col gap-4 p-4">
      <header className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <h2 className="text-[14px] font-semibold text-foreground">Troubleshooting Assistant</h2>
            {badge ? (
              <StatusBadge data-testid="pod-diagnosis-severity" variant={badge.variant} label={badge.label} />
            ) : null}
          </div>
          <p className="text-[12px] text-muted">Correlates pod status, events, logs, probes, and resource limits.</p>
          {result ? <p className="font-mono text-[11px] text-muted">{generatedText(result, justNow)}</p> : null}
        </div>
        <button
          type="button"
          data-testid="pod-diagnosis-refresh"
          onClick={refresh}
          disabled={loading}
          className="inline-flex h-7 items-center gap-1.5 rounded-md border border-border bg-surface px-2.5 text-[12px] hover:bg-surface-hover disabled:opacity-50"
        >
          <RefreshCw className={cn('size-3.5', loading && 'animate-spin')} />
          Refresh diagnosis
        </button>
      </header>

      {result && error ? (
        <ErrorBanner message={`Diagnosis refresh failed: ${error}`} actionLabel="Retry" onAction={refresh} />
      ) : null}

      {result ? (
        <>
          <SummaryCard d={result} />
          <FixesSection d={result} />
          <EvidenceSection d={result} />
          <ContainersSection d={result} />
          <EventsSection d={result} />
          <CommandsSection d={result} />
        </>
      ) : loading ? (
        <div data-testid="pod-diagnosis-loading" className="flex flex-col gap-2">
          <p className="text-[12px] text-muted">Correlating pod evidence...</p>
          <Skeleton className="h-3 w-3/4" />
          <Skeleton className="h-3 w-1/2" />
        </div>
      ) : error ? (
        <div className="flex flex-col items-start gap-2 rounded-lg border border-rose-500/30 bg-rose-500/[0.06] p-3">
          <p className="text-[13px] font-semibold text-foreground">Unable to build a diagnosis</p>
          <p className="text-[12px] text-muted">{error}</p>
          <button
            type="button"
            onClick={refresh}
            className="h-7 rounded-md border border-border bg-surface px-2.5 text-[12px] hover:bg-surface-hover"
          >
            Retry diagnosis
          </button>
        </div>
      ) : (
        <p className="text-[12px] text-muted">No diagnosis is available for this pod.</p>
      )}
    </div>
  );
}
