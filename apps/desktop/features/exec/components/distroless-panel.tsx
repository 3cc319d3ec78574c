'use client';

// Shown above the terminal when the container has no shell: the ways on from there.

import { FileText, ShieldAlert, SquareTerminal, ArrowRightLeft } from 'lucide-react';
import { Tooltip } from '@/components/ui';
import { copyToClipboard } from '@/features/workloads/components/copy-button';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { debugCommand } from '../lib/exec-commands';

export function DistrolessPanel({
  context,
  namespace,
  pod,
  container,
  containers,
  onRunner,
  onViewLogs,
  onSwitchContainer,
}: {
  // The context the shell was opened in.
  context: string;
  namespace: string;
  pod: string;
  container: string;
  containers: readonly string[];
  onRunner: () => void;
  onViewLogs: () => void;
  onSwitchContainer: (container: string) => void;
}) {
  const kubectl = useKubectlTarget(context);
  const current = container || 'main';
  const others = containers.filter((c) => c !== current);
  const button =
    'inline-flex h-8 items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-3 text-[12px] text-slate-100 hover:bg-white/10';
  return (
    <div
      data-testid="distroless-panel"
      className="mx-3 mt-3 rounded-lg border border-amber-500/40 bg-[#11141c] p-4 text-[12px] text-slate-300"
    >
      <div className="flex items-center gap-2">
        <ShieldAlert className="h-4 w-4 text-amber-400" />
        <span className="text-[13px] font-semibold text-slate-100">Distroless Image Detected</span>
        <span className="rounded bg-amber-500/15 px-1.5 text-[10px] text-amber-400">No Shell (/bin/sh)</span>
      </div>
      <p className="mt-2">
        Container <span className="font-mono text-slate-100">{container || pod}</span> is a minimal security image
        without a shell binary (<code>/bin/sh</code>, <code>/bin/bash</code>, <code>/bin/ash</code>).
      </p>
      <div className="mt-3 flex flex-wrap gap-2">
        <button type="button" className={button} onClick={onRunner}>
          <SquareTerminal className="h-3.5 w-3.5" /> Command Runner
        </button>
        <button type="button" className={button} onClick={onViewLogs}>
          <FileText className="h-3.5 w-3.5" /> View Logs
        </button>
        <Tooltip content="Copy kubectl debug command to launch ephemeral container with full shell tools">
          <button
            type="button"
            className={button}
            onClick={() =>
              void copyToClipboard(
                debugCommand(kubectl, namespace, pod, container),
                'Debug command copied to clipboard',
              )
            }
          >
            Copy kubectl debug
          </button>
        </Tooltip>
      </div>
      {others.length > 0 ? (
        <div className="mt-3">
          <div className="text-slate-400">Other containers with shell available in this pod:</div>
          <div className="mt-1.5 flex flex-wrap gap-2">
            {others.map((name) => (
              <button key={name} type="button" className={button} onClick={() => onSwitchContainer(name)}>
                <ArrowRightLeft className="h-3.5 w-3.5" /> Switch to: {name}
              </button>
            ))}
          </div>
        </div>
      ) : null}
    </div>
  );
}
