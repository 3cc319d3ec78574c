import { AlertTriangle, Clock, FileText } from 'lucide-react';
import { Tooltip } from '@/components/ui';
import { classifyPodIssue } from '@/features/workloads';
import type { PodSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { pendingNotice, type PodFacts } from '../lib/pod-rules';

interface CardContent {
  tone: 'critical' | 'pending';
  title: string;
  containerName?: string;
  exitCode?: number;
  withLogs: boolean;
  rootCause: string;
  tipLabel: 'Fix' | 'Info';
  tip: string;
}

function cardContent(pod: PodSummary): CardContent | undefined {
  const issue = classifyPodIssue(pod as Parameters<typeof classifyPodIssue>[0]);
  if (issue) {
    return {
      tone: 'critical',
      title: issue.title,
      containerName: issue.containerName,
      exitCode: issue.exitCode,
      withLogs: true,
      rootCause: issue.rootCause,
      tipLabel: 'Fix',
      tip: issue.actionableTip,
    };
  }
  const notice = pendingNotice(pod as PodFacts);
  if (!notice) return undefined;
  return {
    tone: 'pending',
    title: notice.title,
    containerName: notice.containerName,
    withLogs: notice.withLogs,
    rootCause: notice.rootCause,
    tipLabel: 'Info',
    tip: notice.note,
  };
}

export function PodProblemCard({ pod }: { pod: PodSummary }) {
  const content = cardContent(pod);
  if (!content) return null;
  const critical = content.tone === 'critical';
  const Icon = critical ? AlertTriangle : Clock;
  const openLogs = () =>
    useClusterStore.getState().openLogsModal({
      name: pod.name,
      namespace: pod.namespace,
      ...(content.containerName ? { container: content.containerName } : {}),
    });
  return (
    <section
      data-testid="pod-problem-card"
      data-tone={content.tone}
      className={cn(
        'space-y-2 rounded-lg border p-3',
        critical ? 'border-rose-500/30 bg-rose-500/[0.06]' : 'border-amber-500/30 bg-amber-500/[0.06]',
      )}
    >
      <div className="flex flex-wrap items-center gap-2">
        <Icon
          className={cn('size-4', critical ? 'text-rose-600 dark:text-rose-400' : 'text-amber-600 dark:text-amber-400')}
          aria-hidden
        />
        <span className="text-[13px] font-semibold">{content.title}</span>
        {content.containerName && (
          <span className="text-[11px] text-muted">
            container: <span className="font-mono text-foreground">{content.containerName}</span>
          </span>
        )}
        {content.exitCode !== undefined && (
          <span className="rounded border border-rose-500/30 px-1.5 font-mono text-[10px] text-rose-600 dark:text-rose-400">
            Exit Code {content.exitCode}
          </span>
        )}
        {content.withLogs && (
          <Tooltip content="Inspect container stdout/stderr logs">
            <button
              type="button"
              onClick={openLogs}
              className="ml-auto inline-flex items-center gap-1 rounded-md border border-border px-2 py-0.5 text-[11px] hover:bg-surface-hover"
            >
              <FileText className="size-3" aria-hidden /> View Logs
            </button>
          </Tooltip>
        )}
      </div>
      <div>
        <div className="text-[10px] font-semibold uppercase tracking-wide text-muted">Root Cause Diagnostics</div>
        <p className="text-[12px]">{content.rootCause}</p>
      </div>
      <div>
        <div className="text-[10px] font-semibold uppercase tracking-wide text-muted">{content.tipLabel}</div>
        <p className="text-[12px]">{content.tip}</p>
      </div>
    </section>
  );
}
