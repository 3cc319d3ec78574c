import { FileText, Terminal } from 'lucide-react';
import { Tooltip } from '@/components/ui';
import { useActionAccess } from '@/features/permissions/hooks/use-action-access';
import { actionNeeds } from '@/features/permissions/lib/action-access';
import { usePodDiagnosis } from '@/features/pod-diagnosis/hooks/use-pod-diagnosis';
import { CopyButton } from '@/features/workloads';
import type { ContainerInfo, PodSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { specContainerCount, type EnvVar } from '../lib/pod-rules';
import { records, str, type Row } from '../lib/row-fields';
import { ActionButton } from './action-button';
import { EnvList } from './env-list';

export interface PodContainersPanelProps {
  pod: PodSummary;
}

interface PortFacts {
  name?: string;
  containerPort?: number;
  protocol?: string;
}
interface MountFacts {
  name?: string;
  mountPath?: string;
  readOnly?: boolean;
}
interface Amounts {
  cpu?: string;
  memory?: string;
}

const amountText = (a: Amounts | undefined) => `CPU: ${a?.cpu || '-'}, Mem: ${a?.memory || '-'}`;

export const portChipText = (p: PortFacts) =>
  `${p.name ? `${p.name}: ` : ''}${p.containerPort ?? ''}/${p.protocol || 'TCP'}`;

function ContainerCard({ pod, c, execDenied }: { pod: PodSummary; c: ContainerInfo; execDenied: string | undefined }) {
  const row = c as Row;
  const ports = records<PortFacts>(row, 'ports');
  const mounts = records<MountFacts>(row, 'volumeMounts');
  const env = records<EnvVar>(row, 'env');
  const resources = (row.resources ?? {}) as { requests?: Amounts; limits?: Amounts };
  const hasResources = Boolean(resources.requests || resources.limits);
  const reason = str(row, 'stateReason');
  const ref = { name: pod.name, namespace: pod.namespace, container: c.name };
  const store = useClusterStore.getState;
  return (
    <li data-testid="container-card" className="space-y-2 rounded-lg border border-border bg-surface p-3 text-[12px]">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-mono text-[13px] font-semibold">{c.name}</span>
        <span
          className={cn(
            'rounded border px-1.5 text-[10px]',
            c.ready
              ? 'border-emerald-500/30 text-emerald-700 dark:text-emerald-400'
              : 'border-amber-500/30 text-amber-700 dark:text-amber-400',
          )}
        >
          {c.ready ? 'Ready' : 'Not Ready'}
        </span>
        {c.state && <span className="rounded border border-border px-1.5 text-[10px] text-muted">{c.state}</span>}
      </div>
      <div className="flex min-w-0 items-center gap-1.5">
        <span className="text-muted">Image:</span>
        <Tooltip content={c.image}>
          <span className="min-w-0 truncate font-mono">{c.image}</span>
        </Tooltip>
        <CopyButton text={c.image} success="Image copied to clipboard" label="Copy Image" tooltip="Copy Image name" />
      </div>
      <div className="flex flex-wrap gap-x-4 gap-y-1">
        {reason && (
          <span>
            <span className="text-muted">State Reason:</span> {reason}
          </span>
        )}
        <span>
          <span className="text-muted">Restarts:</span>{' '}
          <span
            data-testid="container-restarts"
            className={cn(c.restartCount > 0 && 'font-bold text-amber-700 dark:text-amber-400')}
          >
            {c.restartCount ?? 0}
          </span>
        </span>
      </div>
      {ports.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5">
          <span className="text-muted">Exposed Ports:</span>
          {ports.map((p, i) => (
            <span key={i} className="rounded bg-surface-hover px-1.5 font-mono text-[11px]">
              {portChipText(p)}
            </span>
          ))}
        </div>
      )}
      {hasResources && (
        <div className="grid gap-0.5 font-mono text-[11px]">
          <div>
            <span className="text-muted">Requests:</span> {amountText(resources.requests)}
          </div>
          <div>
            <span className="text-muted">Limits:</span> {amountText(resources.limits)}
          </div>
        </div>
      )}
      {mounts.length > 0 && (
        <div>
          <div className="text-muted">Volume Mounts ({mounts.length})</div>
          <ul className="mt-0.5 space-y-0.5 font-mono text-[11px]">
            {mounts.map((m, i) => (
              <li key={i} className="flex min-w-0 gap-2">
                <span className="shrink-0">{m.name}</span>
                <span className="min-w-0 truncate text-muted">{m.mountPath}</span>
                {m.readOnly && <span className="text-muted">(ro)</span>}
              </li>
            ))}
          </ul>
        </div>
      )}
      {env.length > 0 && <EnvList vars={env} />}
      <div className="flex gap-2 pt-1">
        <ActionButton icon={FileText} label="Container Logs" onClick={() => store().openLogsModal(ref)} />
        <ActionButton
          icon={Terminal}
          label="Exec Shell"
          onClick={() => store().openExecModal(ref)}
          denied={execDenied}
        />
      </div>
    </li>
  );
}

// A pod without container statuses (not scheduled or not started yet) lists
// no containers; its spec does, as the engine's diagnosis reads it.
function NotStartedContainers({ pod }: PodContainersPanelProps) {
  const context = useClusterStore((s) => s.currentContext);
  const { result, loading, error } = usePodDiagnosis(context, pod.namespace, pod.name);
  const specs = result?.containers ?? [];
  if (loading && !result) return <p className="p-4 text-[12px] text-muted">Reading the pod&apos;s containers…</p>;
  if (specs.length === 0) {
    return (
      <p className="p-4 text-[12px] text-muted">
        No container has started{error ? `; the pod's spec could not be read: ${error}` : '.'}
      </p>
    );
  }
  return (
    <ul data-testid="pod-containers" className="space-y-3">
      {specs.map((c) => (
        <li
          key={c.name}
          data-testid="container-card"
          className="space-y-2 rounded-lg border border-border bg-surface p-3 text-[12px]"
        >
          <div className="flex flex-wrap items-center gap-2">
            <span className="font-mono text-[13px] font-semibold">{c.name}</span>
            <span className="rounded border border-border px-1.5 text-[10px] text-muted">Not started</span>
          </div>
          <div className="flex min-w-0 items-center gap-1.5">
            <span className="text-muted">Image:</span>
            <span className="min-w-0 truncate font-mono">{c.image}</span>
          </div>
          <p className="text-muted">
            The pod is {pod.status || 'Pending'}: no node has run this container yet, so it has no state, logs or shell.
          </p>
        </li>
      ))}
    </ul>
  );
}

export function PodContainersPanel({ pod }: PodContainersPanelProps) {
  const execDenied = useActionAccess(pod.namespace)(actionNeeds('Pod', 'exec', pod.name));
  const containers = pod.containers ?? [];
  if (containers.length === 0) {
    if (specContainerCount(pod.ready) > 0) return <NotStartedContainers pod={pod} />;
    return <p className="p-4 text-[12px] text-muted">No container details available</p>;
  }
  return (
    <ul data-testid="pod-containers" className="space-y-3">
      {containers.map((c) => (
        <ContainerCard key={c.name} pod={pod} c={c} execDenied={execDenied} />
      ))}
    </ul>
  );
}
