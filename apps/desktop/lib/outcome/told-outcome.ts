// What a toast may say of a read or an action: success only when every
// answer it stands for came back whole and current; otherwise what failed,
// in the server's or the network's words. Pure: callers pass the answers in
// and show the toast this gives.

import type { ClusterOverviewResult, DiagnosticResult } from '@/lib/engine-api';
import { explainError } from '@/lib/errors/explain-error';
import { readTime, unreadLabel } from '@/lib/errors/unread';

export type ToastTone = 'success' | 'info' | 'warning' | 'error';

export interface ToldOutcome {
  tone: ToastTone;
  text: string;
}

// A read's result as the store's loads report it.
export type ReadOutcome = { ok: true } | { ok: false; message: string };

// The engine's word on the current context's reach after the answers came.
export interface ReachNow {
  reachable: boolean;
  reason: string;
}

const stageOrder = ['network', 'tls', 'authentication', 'rbac'] as const;

// Null when the diagnosis reached the cluster, else why it did not.
export function diagnosisFailure(diagnosis: DiagnosticResult | null): string | null {
  if (!diagnosis) return 'the connection test gave no answer';
  if (diagnosis.status === 'connected' || diagnosis.status === 'degraded') return null;
  const failed = stageOrder.map((s) => diagnosis.stages[s]).find((stage) => stage && !stage.passed);
  const why = failed?.message || diagnosis.remediation || '';
  return `the cluster could not be reached${why ? ` (${why})` : ''}`;
}

export interface OverviewAnswer {
  overview: ClusterOverviewResult | null;
  // The load's failure, when it had one.
  error?: { message: string } | null;
}

// Null when the overview was read now and whole. A refusal is the identity's
// standing limit, shown on the screen, not a failure of this read.
export function overviewFailure({ overview, error }: OverviewAnswer): string | null {
  if (!overview) return `the overview could not be read${error?.message ? ` (${error.message})` : ''}`;
  if (overview.stale) {
    const reason = overview.staleReason ? ` (${overview.staleReason})` : '';
    return `the overview shown is the one read at ${readTime(overview.cachedAt)}${reason}`;
  }
  const failed = (overview.unread ?? []).filter(
    (part) => explainError({ code: part.code, message: part.message }).id !== 'forbidden',
  );
  if (failed.length === 0) return null;
  return failed.map((part) => `could not read ${unreadLabel(part.name)} (${part.message})`).join('; ');
}

export const readFailure = (what: string, outcome: ReadOutcome): string | null =>
  outcome.ok ? null : `could not read ${what} (${outcome.message})`;

export const reachFailure = (reach: ReachNow | null): string | null =>
  reach && !reach.reachable ? `the cluster is not answering${reach.reason ? ` (${reach.reason})` : ''}` : null;

function told(success: string, failurePrefix: string, failures: Array<string | null>): ToldOutcome {
  const found = failures.filter((f): f is string => f !== null);
  if (found.length === 0) return { tone: 'success', text: success };
  return { tone: 'error', text: `${failurePrefix}: ${[...new Set(found)].join('; ')}` };
}

// The Overview's Refresh: its diagnosis and its overview.
export const overviewRefreshed = (a: {
  diagnosis: DiagnosticResult | null;
  overview: OverviewAnswer;
  reach: ReachNow | null;
}): ToldOutcome =>
  told('Telemetry refreshed!', 'Failed to refresh cluster telemetry', [
    // The engine's word on the silence says it once; the diagnosis would say it again.
    reachFailure(a.reach) ?? diagnosisFailure(a.diagnosis),
    overviewFailure(a.overview),
  ]);

// The top bar's Refresh Resources: diagnosis, overview, pods and namespaces.
export const clusterStateRefreshed = (a: {
  diagnosis: DiagnosticResult | null;
  overview: OverviewAnswer;
  pods: ReadOutcome;
  namespaces: ReadOutcome;
  reach: ReachNow | null;
}): ToldOutcome =>
  told('Cluster state updated!', 'Failed to refresh cluster state', [
    reachFailure(a.reach) ?? diagnosisFailure(a.diagnosis),
    overviewFailure(a.overview),
    readFailure('pods', a.pods),
    readFailure('namespaces', a.namespaces),
  ]);

// The notifications panel's Refresh telemetry: overview and pods.
export const telemetryUpdated = (a: {
  overview: OverviewAnswer;
  pods: ReadOutcome;
  reach: ReachNow | null;
}): ToldOutcome =>
  told('Telemetry updated', 'Failed to refresh cluster telemetry', [
    reachFailure(a.reach),
    overviewFailure(a.overview),
    readFailure('pods', a.pods),
  ]);

// The status bar's connection test.
export const connectionTested = (diagnosis: DiagnosticResult | null): ToldOutcome =>
  told('Telemetry refreshed', 'Connection test failed', [diagnosisFailure(diagnosis)]);

// The connection panel's retry: the probes ran, and reached the cluster.
export const probesRetried = (diagnosis: DiagnosticResult | null): ToldOutcome =>
  told('Health probes executed', 'Cluster still unreachable', [diagnosisFailure(diagnosis)]);

// A list screen's Refresh: the read came back.
export function listRefreshed(noun: string, outcome: ReadOutcome): ToldOutcome {
  if (outcome.ok) return { tone: 'info', text: `Refreshed ${noun} telemetry` };
  return { tone: 'error', text: `Could not refresh ${noun} telemetry: ${outcome.message}` };
}

// An error card's Retry: what the retried read came to, when it says.
export function retried(result: unknown): ToldOutcome {
  const outcome = result as Partial<ReadOutcome> & { message?: unknown };
  if (outcome && typeof outcome === 'object' && outcome.ok === false) {
    return { tone: 'error', text: `Retry failed: ${String(outcome.message ?? '')}` };
  }
  return { tone: 'success', text: 'Retry command initiated' };
}
