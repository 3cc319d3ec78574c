'use client';

import { RefreshCw, TriangleAlert } from 'lucide-react';
import { useMemo } from 'react';
import { useStore } from 'zustand';
import { StatusBadge } from '@/components/ui/status-badge';
import { LineDiffView } from '@/features/line-diff/components/line-diff-view';
import { lineDiff } from '@/features/line-diff/lib/line-diff';
import type { DriftRow } from '@/lib/engine-api';
import { applyAllowed, isApplicable, isSkipped, refusalReason, rowLook } from '../lib/drift-rules';
import { selectedRow, type DriftStore } from '../lib/drift-store';

function ApplyBox({ store, row }: { store: DriftStore; row: DriftRow }) {
  const capabilities = useStore(store, (s) => s.capabilities);
  const capabilityError = useStore(store, (s) => s.capabilityError);
  const confirming = useStore(store, (s) => s.confirming);
  const applying = useStore(store, (s) => s.isApplying);
  const { askToApply, cancelApply, apply } = store.getState();
  const allowed = applyAllowed(row, capabilities);
  if (confirming) {
    return (
      <div
        data-testid="gitops-apply-confirm"
        className="flex flex-wrap items-center gap-2 rounded-md border border-amber-500/30 bg-amber-500/10 p-3 text-[12px]"
      >
        <TriangleAlert className="size-4 text-amber-500" />
        <span className="flex-1">Apply the desired manifest to the live cluster?</span>
        <button
          type="button"
          onClick={cancelApply}
          className="h-7 rounded-md border bg-surface px-2.5 hover:bg-surface-hover"
        >
          Cancel
        </button>
        <button
          type="button"
          data-testid="gitops-confirm-apply"
          disabled={applying}
          onClick={() => void apply()}
          className="inline-flex h-7 items-center gap-1.5 rounded-md bg-accent px-2.5 font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
        >
          {applying ? <RefreshCw className="size-3 animate-spin" /> : null}
          Confirm apply
        </button>
      </div>
    );
  }
  const line =
    !capabilities && !capabilityError
      ? 'Checking permissions...'
      : allowed
        ? 'Desired manifest will be validated with a dry-run before apply.'
        : refusalReason(row, capabilities);
  return (
    <div className="flex flex-wrap items-center gap-2 rounded-md border border-border p-3 text-[12px]">
      <span data-testid="gitops-apply-note" className="flex-1 text-muted">
        {line}
      </span>
      <button
        type="button"
        data-testid="gitops-apply-desired"
        disabled={!allowed || applying}
        onClick={askToApply}
        className="h-7 rounded-md bg-accent px-2.5 font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
      >
        Apply desired
      </button>
    </div>
  );
}

const roseBox = 'rounded-md border border-rose-500/30 bg-rose-500/10 p-3 text-[12px] text-rose-600 dark:text-rose-400';

export function DiffPanel({ store }: { store: DriftStore }) {
  const row = useStore(store, selectedRow);
  const applyError = useStore(store, (s) => s.applyError);
  const capabilityError = useStore(store, (s) => s.capabilityError);
  const diff = useMemo(() => (row ? lineDiff(row.liveYaml ?? '', row.desiredYaml) : null), [row]);

  if (!row || !diff) {
    return (
      <section
        data-testid="gitops-diff-panel"
        className="flex min-h-[380px] items-center justify-center rounded-xl border border-border bg-surface p-6 text-center text-[12px] text-muted"
      >
        Select a drifted resource to inspect the desired and live manifests.
      </section>
    );
  }
  const look = rowLook(row);
  const skipped = isSkipped(row);
  return (
    <section
      data-testid="gitops-diff-panel"
      className="flex min-h-[380px] flex-col gap-3 rounded-xl border border-border bg-surface p-4"
    >
      <header className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <div className="truncate text-[13px] font-semibold">
            {row.kind}/{row.name}
          </div>
          <div className="truncate text-[11px] text-muted">
            {row.apiVersion} · {row.namespace || 'cluster-scoped'} · {row.sourceFile}
          </div>
        </div>
        <StatusBadge variant={look.variant} label={look.label} />
      </header>
      {skipped ? (
        <div
          data-testid="gitops-skipped-note"
          className="rounded-md border border-border bg-black/[0.03] p-3 text-[12px] text-muted dark:bg-white/[0.03]"
        >
          Skipped: not compared with the live manifest. {row.message}
        </div>
      ) : row.status === 'error' ? (
        <div className={roseBox}>{row.message || 'Unable to evaluate this manifest.'}</div>
      ) : null}
      {applyError ? (
        <div data-testid="gitops-apply-error" className={roseBox}>
          {applyError}
        </div>
      ) : null}
      {capabilityError ? (
        <div className="rounded-md border border-amber-500/30 bg-amber-500/10 p-3 text-[12px] text-amber-700 dark:text-amber-300">
          Capability check unavailable. The API server will still authorize the apply. {capabilityError}
        </div>
      ) : null}
      {skipped ? null : <LineDiffView diff={diff} />}
      {isApplicable(row) ? <ApplyBox store={store} row={row} /> : null}
    </section>
  );
}
