// How a pod diagnosis is worded and coloured.

import type { StatusVariant } from '@/components/ui/status-badge';
import type { DiagnosisContainer, DiagnosisEvent, PodDiagnosis } from '@/lib/engine-api';

export function severityBadge(severity: string): { label: string; variant: StatusVariant } {
  switch (severity) {
    case 'critical':
      return { label: 'Critical', variant: 'critical' };
    case 'warning':
      return { label: 'Needs attention', variant: 'warning' };
    case 'info':
      return { label: 'Informational', variant: 'pending' };
    default:
      return { label: 'Healthy', variant: 'healthy' };
  }
}

export function checkBadge(status: string): { label: string; variant: StatusVariant } {
  switch (status) {
    case 'pass':
      return { label: 'Pass', variant: 'healthy' };
    case 'warning':
      return { label: 'Warning', variant: 'warning' };
    case 'fail':
      return { label: 'Fail', variant: 'critical' };
    case 'normal':
      return { label: 'Normal', variant: 'pending' };
    default:
      return { label: 'Skipped', variant: 'muted' };
  }
}

export function containerBadge(c: DiagnosisContainer): { label: string; variant: StatusVariant } {
  const status = c.ready && c.state === 'Running' ? 'pass' : c.state === 'Waiting' ? 'fail' : 'warning';
  return { label: `${c.state} · ${c.ready ? 'ready' : 'not ready'}`, variant: checkBadge(status).variant };
}

const UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB'] as const;

// Memory usage: no decimals for bytes, one otherwise; "—" when not above 0.
export function usageBytes(bytes: number | undefined): string {
  if (!bytes || bytes <= 0) return '—';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

export function usageTexts(c: DiagnosisContainer): { cpu: string; memory: string } {
  if (!c.metricsAvailable) return { cpu: 'usage unavailable', memory: 'usage unavailable' };
  return {
    cpu: c.cpuUsageMillicores !== undefined && c.cpuUsageMillicores !== null ? `${c.cpuUsageMillicores}m` : '—',
    memory: usageBytes(c.memoryUsageBytes),
  };
}

export const eventWhen = (e: DiagnosisEvent): string => (e.count > 1 ? `×${e.count}` : e.lastTimestamp);

export function ownerText(d: PodDiagnosis): string | undefined {
  if (!d.ownerKind && !d.ownerName) return undefined;
  return `owner: ${d.ownerKind || '—'}${d.ownerName ? `/${d.ownerName}` : ''}`;
}

export function generatedText(d: PodDiagnosis, timeOfDay: (t: string) => string): string {
  return `Generated ${timeOfDay(d.generatedAt)}${d.nodeName ? ` · node ${d.nodeName}` : ''}`;
}

type Lists = 'suggestedFixes' | 'evidence' | 'containers' | 'events' | 'suggestedCommands' | 'conditions';

// A diagnosis whose lists are all present.
export type Diagnosis = Omit<PodDiagnosis, Lists> & { [K in Lists]-?: NonNullable<PodDiagnosis[K]> };

// The engine leaves empty lists out in places; the view reads every list.
export const withLists = (d: PodDiagnosis): Diagnosis => ({
  ...d,
  suggestedFixes: d.suggestedFixes ?? [],
  evidence: d.evidence ?? [],
  containers: d.containers ?? [],
  events: d.events ?? [],
  suggestedCommands: d.suggestedCommands ?? [],
  conditions: d.conditions ?? [],
});
