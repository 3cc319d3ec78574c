'use client';

// The expanded row of a pod: owner, QoS class, labels that set the label
// filter, and one line per container with its state, image, ports and actions.

import { FileText, Terminal } from 'lucide-react';
import type { ContainerInfo, PodSummary } from '@/lib/engine-api';
import { Tooltip } from '@/components/ui';
import { cn } from '@/lib/cn';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import { useClusterStore } from '@/stores/cluster-store';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { containerLogsCommand } from '../lib/pod-commands';
import { CopyButton } from './copy-button';

const LABELS_SHOWN = 8;

interface PortFacts {
  name?: string;
  containerPort?: number;
  protocol?: string;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function ContainerLine({ pod, c, kubectl }: { pod: PodSummary; c: ContainerInfo; kubectl: KubectlTarget }) {
  const state = text(c.stateReason) || c.state || (c.ready ? 'Running' : 'Pending');
  const ports = (Array.isArray(c.ports) ? c.ports : []) as PortFacts[];
  const ref = { name: pod.name, namespace: pod.namespace, container: c.name };
  const store = useClusterStore.getState;
  return (
    <div data-testid="pod-container" className="flex flex-wrap items-center gap-2 py-1.5 text-[12px]">
      <span className="font-mono font-medium">{c.name}</span>
      <span
        className={cn(
          'rounded border px-1.5 text-[10px]',
          c.ready
            ? 'border-emerald-500/30 text-emerald-600 dark:text-emerald-400'
            : 'border-amber-500/30 text-amber-600 dark:text-amber-400',
        )}
      >
        {state}
      </span>
      {c.restartCount > 0 && (
        <span className="text-[11px] text-amber-600 dark:text-amber-400">
          {c.restartCount} {c.restartCount === 1 ? 'restart' : 'restarts'}
        </span>
      )}
      <Tooltip content={c.image}>
        <span className="max-w-80 truncate font-mono text-[11px] text-muted">{c.image}</span>
      </Tooltip>
      {ports.map((p, i) => {
        const chip = `${p.containerPort ?? ''}/${p.protocol || 'TCP'}`;
        return (
          <Tooltip key={i} content={p.name ? `${p.name}: ${chip}` : chip}>
            <span className="rounded bg-surface-hover px-1.5 font-mono text-[10px]">{chip}</span>
          </Tooltip>
        );
      })}
      <span className="ml-auto flex items-center gap-2">
        <Tooltip content={`View logs for container '${c.name}'`}>
          <button
            type="button"
            className="flex items-center gap-1 text-muted hover:text-foreground"
            onClick={() => store().openLogsModal(ref)}
          >
            <FileText className="size-3" /> Logs
          </button>
        </Tooltip>
        <Tooltip content={`Exec shell in container '${c.name}'`}>
          <button
            type="button"
            className="flex items-center gap-1 text-muted hover:text-foreground"
            onClick={() => store().openExecModal(ref)}
          >
            <Terminal className="size-3" /> Exec
          </button>
        </Tooltip>
        <CopyButton
          text={containerLogsCommand(kubectl, pod, c.name)}
          success="Copied container logs command"
          label="Copy kubectl logs CLI command for this container"
        />
      </span>
    </div>
  );
}

export function PodContainers({ pod }: { pod: PodSummary }) {
  const containers = pod.containers ?? [];
  const labels = Object.entries((pod.labels ?? {}) as Record<string, string>);
  const setLabelFilter = useClusterStore((s) => s.setPodLabelFilter);
  const kubectl = useKubectlTarget();
  return (
    <div className="px-6 py-3">
      <div className="mb-2 flex flex-wrap items-center gap-3 text-[11px] text-muted">
        <span className="font-medium text-foreground">Containers &amp; Sidecars ({containers.length})</span>
        {text(pod.controlledBy) && <span>Controlled by: {text(pod.controlledBy)}</span>}
        {text(pod.qosClass) && <span>QoS: {text(pod.qosClass)}</span>}
        {labels.length > 0 && (
          <span className="flex flex-wrap items-center gap-1">
            Labels:
            {labels.slice(0, LABELS_SHOWN).map(([k, v]) => (
              <Tooltip key={k} content={`Filter pods by label ${k}=${v}`}>
                <button
                  type="button"
                  onClick={() => setLabelFilter(`${k}=${v}`, null)}
                  className="rounded bg-surface-hover px-1.5 font-mono text-[10px] hover:text-foreground"
                >
                  {k} = {v}
                </button>
              </Tooltip>
            ))}
            {labels.length > LABELS_SHOWN && <span>+{labels.length - LABELS_SHOWN} more</span>}
          </span>
        )}
      </div>
      {containers.length === 0 ? (
        <p className="text-[12px] text-muted">No container telemetry available for this pod.</p>
      ) : (
        containers.map((c) => <ContainerLine key={c.name} pod={pod} c={c} kubectl={kubectl} />)
      )}
    </div>
  );
}
