'use client';

// The pods the overview counts as unhealthy, by the pod health rule every
// pod screen applies: the first ones the engine names, and how many more.

import { HeartPulse } from 'lucide-react';
import type { UnhealthyPod } from '@/lib/engine-api';
import { openPodsView } from '../lib/overview-actions';

export interface UnhealthyPodsCardProps {
  count: number;
  pods: readonly UnhealthyPod[];
}

export function UnhealthyPodsCard({ count, pods }: UnhealthyPodsCardProps) {
  const more = count - pods.length;
  return (
    <section
      data-testid="overview-unhealthy-pods"
      className="rounded-xl border border-rose-500/30 bg-surface"
      aria-label="Unhealthy pods"
    >
      <header className="flex items-center gap-2 border-b border-border px-4 py-2.5">
        <HeartPulse className="size-4 text-rose-700 dark:text-rose-400" />
        <h2 className="text-[13px] font-semibold">Unhealthy Pods</h2>
        <span className="rounded-full bg-rose-500/15 px-2 py-0.5 font-mono text-[11px] text-rose-700 dark:text-rose-400">
          {count}
        </span>
        <button type="button" onClick={openPodsView} className="ml-auto text-[12px] text-accent hover:underline">
          View Pods
        </button>
      </header>
      <ul className="divide-y divide-border text-[12px]">
        {pods.map((pod) => (
          <li
            key={`${pod.namespace}/${pod.name}`}
            data-testid="overview-unhealthy-pod"
            data-pod={`${pod.namespace}/${pod.name}`}
            className="flex flex-wrap items-center gap-x-3 gap-y-0.5 px-4 py-1.5"
          >
            <span className="min-w-0 flex-1 truncate font-mono" title={`${pod.namespace}/${pod.name}`}>
              <span className="text-muted">{pod.namespace}/</span>
              {pod.name}
            </span>
            <span className="font-medium text-rose-700 dark:text-rose-400">{pod.status}</span>
            <span className="font-mono text-muted">{pod.ready} ready</span>
            <span className="font-mono text-muted">
              {pod.restarts} restart{pod.restarts === 1 ? '' : 's'}
            </span>
            {pod.nodeName ? <span className="font-mono text-muted">{pod.nodeName}</span> : null}
          </li>
        ))}
      </ul>
      {more > 0 ? (
        <div className="border-t border-border px-4 py-1.5 text-[11px] text-muted">
          and {more} more — the Pods screen lists them all
        </div>
      ) : null}
    </section>
  );
}
