'use client';

// The CNI facts and the size of the cluster's networking.

import type { NetworkObservabilityResult } from '@/lib/engine-api';
import { capabilityLabel, detectionNote, overviewCards } from '../lib/observability-texts';

const chip = 'rounded-md border border-border bg-background px-2 py-0.5 font-mono text-[11px] text-foreground';
const heading = 'mb-2 text-[11px] font-semibold uppercase tracking-wide text-muted';

export function OverviewPanel({
  result,
  version,
  isCilium,
  namespace,
}: {
  result: NetworkObservabilityResult;
  version: string | undefined;
  isCilium: boolean;
  namespace?: string;
}) {
  const cidrs = result.podCidrs ?? [];
  const families = result.ipFamilies ?? [];
  const capabilities = result.cni?.capabilities ?? [];
  return (
    <div data-testid="network-observability-overview" className="flex flex-col gap-4 overflow-y-auto p-1">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-3">
        {overviewCards(result, version, namespace).map((card) => (
          <div
            key={card.label}
            data-testid="network-observability-card"
            title={card.unread}
            className="rounded-lg border border-border bg-surface p-3"
          >
            <div className="text-[11px] text-muted">{card.label}</div>
            <div
              data-testid={card.label === 'CNI provider' ? 'cni-provider-name' : undefined}
              className="mt-1 font-mono text-[18px] font-semibold text-foreground"
            >
              {card.value}
            </div>
            <div className="text-[11px] text-muted">{card.detail}</div>
          </div>
        ))}
      </div>
      <section className="rounded-lg border border-border bg-surface p-3">
        <h3 className={heading}>Pod CIDRs</h3>
        <div className="flex flex-wrap items-center gap-1.5">
          {cidrs.length > 0 ? (
            cidrs.map((c) => (
              <span key={c} className={chip}>
                {c}
              </span>
            ))
          ) : (
            <span className="text-[12px] text-muted">Not reported by this cluster</span>
          )}
          <span className="ml-3 text-[12px] text-muted">IP families:</span>
          {families.length > 0 ? (
            families.map((f) => (
              <span key={f} className={chip}>
                {f}
              </span>
            ))
          ) : (
            <span className="text-[12px] text-muted">unknown</span>
          )}
        </div>
      </section>
      <section className="rounded-lg border border-border bg-surface p-3">
        <h3 className={heading}>Capabilities</h3>
        <div className="flex flex-wrap gap-1.5">
          {capabilities.map((c) => (
            <span key={c} className={chip}>
              {capabilityLabel(c)}
            </span>
          ))}
        </div>
      </section>
      <section className="rounded-lg border border-border bg-surface p-3">
        <h3 className={heading}>Detection</h3>
        <p className="font-mono text-[12px] text-foreground">
          {result.cni?.detectionSource || 'No detection source reported'}
        </p>
        <p data-testid="network-observability-detection-note" className="mt-1 text-[12px] text-muted">
          {detectionNote(isCilium, result.cni?.displayName ?? '')}
        </p>
      </section>
    </div>
  );
}
