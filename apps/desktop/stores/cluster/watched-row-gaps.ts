// What a row from a watch event lacks that the list read gave it. An
// ingress's TLS checks read its secrets, which a watch event does not: a
// check already shown stays while the entry names the same secret.

import type { IngressSummary, SummaryRow } from '@/lib/engine-api/wire-types';
import type { ListKind } from './list-kinds';

export function keepTlsChecks(fresh: IngressSummary, shown: IngressSummary): IngressSummary {
  if (!fresh.tls?.some((t) => !t.status) || !shown.tls?.length) return fresh;
  const checked = new Map(shown.tls.filter((t) => t.status).map((t) => [t.secretName ?? '', t]));
  return {
    ...fresh,
    tls: fresh.tls.map((t) => {
      const before = t.status ? undefined : checked.get(t.secretName ?? '');
      return before ? { ...before, hosts: t.hosts } : t;
    }),
  };
}

type Keep = (fresh: SummaryRow, shown: SummaryRow) => SummaryRow;

export const watchedRowGaps: Partial<Record<ListKind, Keep>> = {
  ingresses: keepTlsChecks as unknown as Keep,
};
