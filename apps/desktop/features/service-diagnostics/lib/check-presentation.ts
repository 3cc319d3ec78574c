// How the service diagnosis' summary and checks are shown.

import type { StatusVariant } from '@/components/ui/status-badge';

export const MAX_DETAIL_LINES = 8;

export function summaryBadge(summary: string | undefined, loading: boolean): { label: string; variant: StatusVariant } {
  const label = summary || (loading ? 'Checking' : 'Not run');
  const variant: StatusVariant =
    summary === 'Healthy'
      ? 'healthy'
      : summary === 'Degraded'
        ? 'warning'
        : summary === 'Failing'
          ? 'critical'
          : 'muted';
  return { label, variant };
}

export type CheckTone = 'pass' | 'warning' | 'fail' | 'neutral';

export const checkTone = (status: string): CheckTone =>
  status === 'pass' || status === 'warning' || status === 'fail' ? status : 'neutral';

export const checkVariant: Record<CheckTone, StatusVariant> = {
  pass: 'healthy',
  warning: 'warning',
  fail: 'critical',
  neutral: 'muted',
};

export const shownDetails = (details: readonly string[] | null | undefined): string[] =>
  (details ?? []).slice(0, MAX_DETAIL_LINES);

// The probe port field's value as a request member; blank sends none.
export function probePortOf(text: string): number | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  const port = Number(trimmed);
  return Number.isInteger(port) ? port : undefined;
}
