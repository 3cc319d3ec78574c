// The drift view's pure rules: labels, row keys, the first selection and
// whether the selected row may be applied.

import type { DriftReport, DriftRow, ResourceCapabilities } from '@/lib/engine-api';

export const driftLooks: Record<
  string,
  { label: string; variant: 'healthy' | 'warning' | 'critical' | 'offline' | 'muted' }
> = {
  clean: { label: 'In sync', variant: 'healthy' },
  changed: { label: 'Changed', variant: 'warning' },
  missing: { label: 'Missing', variant: 'critical' },
  error: { label: 'Error', variant: 'offline' },
};
export const driftLook = (status: string) => driftLooks[status] ?? driftLooks.error!;

// The engine leaves every Secret out of the comparison by design (it
// reports the row as an error with its reason): the row was skipped, it
// neither failed nor matched.
export const isSkipped = (row: DriftRow): boolean => row.status === 'error' && row.kind.toLowerCase() === 'secret';

const skippedLook = { label: 'Skipped', variant: 'muted' } as const;
export const rowLook = (row: DriftRow) => (isSkipped(row) ? skippedLook : driftLook(row.status));

// The report's counts with skipped rows apart from the errors.
export function reportCounts(report: DriftReport) {
  const skipped = (report.resources ?? []).filter(isSkipped).length;
  return { ...report, errors: Math.max(0, report.errors - skipped), skipped };
}

// With the source file: an object written in two files is a row per file.
export const rowKey = (row: DriftRow): string =>
  `${row.apiVersion}/${row.kind}/${row.namespace ?? ''}/${row.name}@${row.sourceFile}`;

// The first drift worth a look: changed, then missing, then whatever comes first.
export function firstSelection(report: DriftReport): string | null {
  const rows = report.resources ?? [];
  const row = rows.find((r) => r.status === 'changed') ?? rows.find((r) => r.status === 'missing') ?? rows[0];
  return row ? rowKey(row) : null;
}

export const isApplicable = (row: DriftRow | null): row is DriftRow =>
  row !== null && (row.status === 'changed' || row.status === 'missing');

export const needsCapabilities = (row: DriftRow | null): boolean =>
  row !== null && row.status !== 'clean' && row.status !== 'error';

export const applyVerb = (row: DriftRow): 'create' | 'update' => (row.status === 'missing' ? 'create' : 'update');

export function applyAllowed(row: DriftRow | null, capabilities: ResourceCapabilities | null): boolean {
  if (!isApplicable(row)) return false;
  return !capabilities || capabilities[applyVerb(row)] !== false;
}

export const refusalReason = (row: DriftRow, capabilities: ResourceCapabilities | null): string =>
  capabilities?.reasons?.[applyVerb(row)] || `Your identity is not allowed to ${applyVerb(row)} this resource.`;

export const countWord = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
