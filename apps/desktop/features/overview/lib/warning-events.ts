import type { PodEventItem, PodSummary } from '@/lib/engine-api';
import { formatAge } from '@/lib/time/age';

export type EventWindow = '1h' | '24h' | 'all';

const windowMs: Record<EventWindow, number> = { '1h': 3_600_000, '24h': 86_400_000, all: Infinity };

export interface WarningEvent extends PodEventItem {
  count?: number;
  lastTimestamp?: string;
  source?: string;
  reportingComponent?: string;
}

// Who reported the event: newer writers (the scheduler) fill only
// reportingComponent, older ones only source; neither is ever guessed.
export function eventSource(event: WarningEvent): string {
  return event.reportingComponent || event.source || '';
}

export function eventTime(event: WarningEvent): number {
  const t = event.lastTimestamp ? Date.parse(event.lastTimestamp) : NaN;
  return Number.isNaN(t) ? 0 : t;
}

// Events inside the window, newest first; events without a time always pass and come last.
export function eventsInWindow(events: readonly WarningEvent[], window: EventWindow, now: number): WarningEvent[] {
  return events
    .map((event) => ({ event, time: eventTime(event) }))
    .filter(({ time }) => time === 0 || now - time <= windowMs[window])
    .sort((a, b) => (a.time === 0 ? 1 : 0) - (b.time === 0 ? 1 : 0) || b.time - a.time)
    .map(({ event }) => event);
}

export function looksLikeFailure(event: WarningEvent): boolean {
  const reason = (event.reason ?? '').toLowerCase();
  const message = (event.message ?? '').toLowerCase();
  return reason.includes('fail') || reason.includes('crash') || message.includes('fail') || message.includes('backoff');
}

export function relativeTime(text: string | undefined, now: number): string {
  if (!text) return '-';
  const t = Date.parse(text);
  if (Number.isNaN(t)) return text;
  const elapsed = Math.max(0, now - t);
  if (elapsed < 60_000) return 'Just now';
  if (elapsed >= 86_400_000 && elapsed < 2 * 86_400_000) return 'Yesterday';
  return `${formatAge(elapsed)} ago`;
}

export function fullTime(text: string | undefined): string {
  const t = text ? Date.parse(text) : NaN;
  if (Number.isNaN(t)) return text ?? '-';
  return new Date(t).toLocaleString(undefined, {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
}

const namePatterns = [/\b(?:in\s+)?pod\s+["']?([\w.-]+)/i, /pod\/([\w.-]+)/i, /Pod:\s*([\w.-]+)/i];

// The pod an event is about, when one can be named.
export function podNameOf(event: WarningEvent): string | undefined {
  const name = event.involvedObjectName;
  const kind = event.involvedObjectKind;
  if (name && (kind === 'Pod' || !kind || kind.toLowerCase() === 'pod')) return name;
  for (const pattern of namePatterns) {
    const match = pattern.exec(event.message ?? '');
    if (match?.[1]) return match[1];
  }
  if (event.source?.startsWith('pod/')) return event.source.slice(4);
  return name || undefined;
}

// The object an event is about as kubectl names it ("deployment/api"): by
// the involved object's kind, or the pod the event's words name.
export function objectOf(event: WarningEvent): string | undefined {
  const kind = event.involvedObjectKind;
  if (kind && event.involvedObjectName) return `${kind.toLowerCase()}/${event.involvedObjectName}`;
  const pod = podNameOf(event);
  return pod ? `pod/${pod}` : undefined;
}

// A pod is the named one, or one its controller named after it ("api-7d9f"),
// never one whose name merely holds the text ("rapid-…").
const isNamed = (pod: PodSummary, name: string) => pod.name === name || pod.name.startsWith(`${name}-`);

export function findPod(pods: Iterable<PodSummary>, name: string, namespace: string | undefined) {
  const all = Array.from(pods);
  return (
    all.find((p) => isNamed(p, name) && (!namespace || p.namespace === namespace)) ?? all.find((p) => isNamed(p, name))
  );
}

export function emptyHeading(window: EventWindow, scoped: boolean, namespace: string): string {
  if (window === '24h') return '0 Warning Events in Past 24 Hours';
  if (window === '1h') return '0 Warning Events in Past Hour';
  return scoped ? `0 Warning Events in ${namespace}` : '0 Warning Events Recorded';
}
