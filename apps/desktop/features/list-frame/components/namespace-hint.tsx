'use client';

// The amber banner shown when a namespace has no rows while others do: the
// screen's text, up to four busier namespaces and "View All".

import { otherNamespaces } from '../lib/namespace-counts';

export function NamespaceHint({
  text,
  namespace,
  counts,
  loaded,
  onNamespace,
}: {
  text: string;
  namespace: string;
  counts: ReadonlyMap<string, number>;
  loaded: number;
  onNamespace: (namespace: string) => void;
}) {
  return (
    <div
      data-testid="namespace-hint"
      className="flex flex-wrap items-center gap-2 border-b border-amber-500/30 bg-amber-500/10 px-4 py-2 text-[12px]"
    >
      <span>{text}</span>
      <span className="text-muted">Active namespaces:</span>
      {otherNamespaces(counts, namespace).map(({ namespace: ns, count }) => (
        <button
          key={ns}
          type="button"
          className="rounded border border-border px-1.5 hover:bg-surface-hover"
          onClick={() => onNamespace(ns)}
        >
          {ns} ({count})
        </button>
      ))}
      <button type="button" className="ml-auto font-medium text-accent" onClick={() => onNamespace('all')}>
        View All ({loaded}) →
      </button>
    </div>
  );
}
