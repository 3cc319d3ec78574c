// Rows the real engine returned, from the contract samples, for panel tests.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { PodSummary, SummaryRow } from '@/lib/engine-api';

const folder = path.resolve(__dirname, '../../../contract/samples');

function result(method: string): Record<string, unknown> {
  const sample = JSON.parse(readFileSync(path.join(folder, `${method}.json`), 'utf8')) as { result: unknown };
  return sample.result as Record<string, unknown>;
}

export function sampleRows<Row extends SummaryRow = SummaryRow>(method: string): Row[] {
  return (result(method).items ?? []) as Row[];
}

export function sampleRow<Row extends SummaryRow = SummaryRow>(method: string, name?: string): Row {
  const rows = sampleRows<Row>(method);
  const row = name === undefined ? rows[0] : rows.find((r) => r.name === name);
  if (!row) throw new Error(`no row ${name ?? ''} in the ${method} sample`);
  return structuredClone(row);
}

export const samplePod = (over: Partial<PodSummary> = {}): PodSummary => ({
  ...sampleRow<PodSummary>('pods.list'),
  ...over,
});

export const sampleNode = () => {
  const nodes = (result('clusters.overview').nodes ?? []) as Array<Record<string, unknown> & { name: string }>;
  return structuredClone(nodes[0]!);
};

export const sampleEvents = () => (result('pods.events').events ?? []) as Array<Record<string, unknown>>;
