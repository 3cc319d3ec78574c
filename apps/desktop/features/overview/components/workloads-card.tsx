'use client';

import { ArrowRight } from 'lucide-react';
import type { UnreadPart } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { unreadPart, unreadText } from '@/lib/errors/unread';
import { openControllerPods, openDaemonSets, openStatefulSets } from '../lib/overview-actions';
import { entryNamespace, kindHealth, type Overview } from '../lib/overview-rules';

export interface WorkloadsCardProps {
  overview: Overview;
  scoped: boolean;
  namespace: string;
  fullWidth: boolean;
}

function KindBox({
  title,
  health,
  badTone,
  footer,
  inspectTestId,
  onInspect,
  boxed,
  unread,
}: {
  title: string;
  health: ReturnType<typeof kindHealth>;
  badTone: 'rose' | 'amber';
  footer: React.ReactNode;
  inspectTestId?: string;
  onInspect?: () => void;
  boxed: boolean;
  // Why the kind could not be read: then it has no figures.
  unread?: UnreadPart | undefined;
}) {
  if (unread) {
    return (
      <div
        data-testid="workload-kind-unread"
        className={cn('flex flex-col gap-2', boxed ? 'rounded-lg border border-border p-3' : 'py-2')}
      >
        <div className="flex items-center justify-between">
          <span className="text-[12px] font-medium">{title}</span>
          <span className="rounded-full bg-amber-500/15 px-2 py-0.5 text-[10px] font-medium text-amber-700 dark:text-amber-400">
            Not readable
          </span>
        </div>
        <div className="h-1.5 rounded-full bg-surface-active" />
        <div className="text-[10px] text-muted">{unreadText(unread).title}</div>
      </div>
    );
  }
  const good = health.degraded === 0;
  const tone = good ? 'emerald' : badTone;
  const pill = {
    emerald: 'bg-emerald-500/15 text-emerald-500',
    rose: 'bg-rose-500/15 text-rose-500',
    amber: 'bg-amber-500/15 text-amber-500',
  }[tone];
  const bar = { emerald: 'bg-emerald-500', rose: 'bg-rose-500', amber: 'bg-amber-500' }[tone];
  return (
    <div className={cn('flex flex-col gap-2', boxed ? 'rounded-lg border border-border p-3' : 'py-2')}>
      <div className="flex items-center justify-between">
        <span className="text-[12px] font-medium">{title}</span>
        <span className={cn('rounded-full px-2 py-0.5 text-[10px] font-medium', pill)}>
          {health.ready} / {health.total} Ready
        </span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-surface-active">
        <div className={cn('h-full rounded-full', bar)} style={{ width: `${health.percent}%` }} />
      </div>
      <div className="flex items-center justify-between gap-2 text-[10px] text-muted">
        <span className="min-w-0 flex-1">{footer}</span>
        {onInspect ? (
          <button type="button" data-testid={inspectTestId} onClick={onInspect} className="text-accent hover:underline">
            Inspect
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function WorkloadsCard({ overview, scoped, namespace, fullWidth }: WorkloadsCardProps) {
  const w = overview.workloads ?? {};
  const deployments = kindHealth(w.deployments);
  const statefulSets = kindHealth(w.statefulSets);
  const daemonSets = kindHealth(w.daemonSets);
  const unready = w.statefulSets?.unreadyList ?? [];
  const total = deployments.total + statefulSets.total + daemonSets.total;
  const degraded = deployments.degraded + statefulSets.degraded + daemonSets.degraded;
  const unread = {
    deployments: unreadPart(overview.unread, 'deployments'),
    statefulSets: unreadPart(overview.unread, 'statefulSets'),
    daemonSets: unreadPart(overview.unread, 'daemonSets'),
  };
  const someUnread = Object.values(unread).some(Boolean);
  const scope = scoped ? namespace : 'all';
  const openPods = () => openControllerPods(scope);
  return (
    <section data-testid="workloads-card" className="flex flex-col rounded-xl border border-border bg-surface">
      <header className="flex items-center gap-2 border-b border-border px-4 py-3">
        <h2 className="flex-1 text-[13px] font-semibold">Workload Controllers</h2>
        <span className="rounded-full bg-surface-active px-2 py-0.5 text-[11px]">
          {total} {scoped ? `in ${namespace}` : 'Total'}
          <span className={degraded > 0 ? 'text-rose-500' : someUnread ? 'text-amber-500' : 'text-emerald-500'}>
            {degraded > 0 ? ` • ${degraded} Degraded` : someUnread ? ' • Not all readable' : ' • Healthy'}
          </span>
        </span>
      </header>
      <div className={cn('flex-1 px-4 py-2', fullWidth ? 'grid gap-3 md:grid-cols-3' : 'divide-y divide-border')}>
        <KindBox
          title="Deployments"
          unread={unread.deployments}
          health={deployments}
          badTone="rose"
          boxed={fullWidth}
          footer={deployments.degraded === 0 ? 'Healthy fleet' : `${deployments.degraded} Degraded`}
          onInspect={openPods}
        />
        <KindBox
          title="StatefulSets"
          unread={unread.statefulSets}
          health={statefulSets}
          badTone="amber"
          boxed={fullWidth}
          footer={
            unready.length > 0 ? (
              <span className="flex flex-wrap items-center gap-1">
                Degraded:
                {unready.map((entry) => (
                  <button
                    key={entry}
                    type="button"
                    data-testid="overview-statefulsets-action"
                    title={`Click to inspect StatefulSets in namespace '${entryNamespace(entry)}'`}
                    onClick={() => openStatefulSets(entryNamespace(entry))}
                    className="rounded bg-amber-500/15 px-1.5 font-mono text-amber-500"
                  >
                    {entry}
                  </button>
                ))}
              </span>
            ) : (
              'Healthy quorum'
            )
          }
          inspectTestId="overview-statefulsets-action"
          onInspect={unready.length > 0 ? undefined : () => openStatefulSets(scope)}
        />
        <KindBox
          title="DaemonSets"
          unread={unread.daemonSets}
          health={daemonSets}
          badTone="rose"
          boxed={fullWidth}
          footer={daemonSets.degraded === 0 ? 'All node agents scheduled' : `${daemonSets.degraded} Degraded`}
          inspectTestId="overview-daemonsets-action"
          onInspect={() => openDaemonSets(scoped ? namespace : 'kube-system')}
        />
      </div>
      <footer className="flex items-center gap-2 border-t border-border px-4 py-2 text-[11px] text-muted">
        <span className="flex-1">
          {scoped ? `Workloads in namespace: ${namespace}` : `Monitored across ${total} workload controllers`}
        </span>
        <button
          type="button"
          aria-label={scoped ? `View ${namespace} workloads` : 'View workloads explorer'}
          onClick={openPods}
          className="flex items-center gap-1 text-accent hover:underline"
        >
          View {scoped ? `${namespace} Workloads` : 'Workloads Explorer'} <ArrowRight className="size-3" />
        </button>
      </footer>
    </section>
  );
}
