'use client';

// One run of the Command Runner: prompt, command, exit code, duration,
// output, and the help offered when the container has no shell.

import { ArrowRightLeft, FileText } from 'lucide-react';
import { Tooltip } from '@/components/ui';
import { cn } from '@/lib/cn';
import { copyToClipboard } from '@/features/workloads/components/copy-button';
import { debugCommand } from '@/features/exec/lib/exec-commands';
import type { KubectlTarget } from '@/lib/shell/kubectl';
import { saysNoShell } from '../lib/runner-script';
import type { RunnerEntry as Entry } from '../hooks/use-command-runner';
import { AnsiText } from './ansi-text';

export interface ShellHelp {
  kubectl: KubectlTarget;
  namespace: string;
  pod: string;
  debugTarget: string;
  otherContainers: readonly string[];
  onSwitchContainer: (name: string) => void;
  onViewLogs: () => void;
}

export function RunnerEntryView({ entry, promptUser, help }: { entry: Entry; promptUser: string; help: ShellHelp }) {
  const button =
    'inline-flex h-7 items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-2.5 text-[11px] text-slate-100 hover:bg-white/10';
  return (
    <div data-testid="runner-entry" className="border-b border-white/5 py-2">
      <div className="flex flex-wrap items-center gap-2 font-mono text-[12px]">
        <span className="text-emerald-400">
          root@{promptUser}:<span className="text-sky-400">{entry.cwd}</span>#
        </span>
        <span className="text-slate-100">{entry.command}</span>
        <span
          data-testid="runner-exit-code"
          className={cn(
            'rounded px-1.5 text-[10px]',
            entry.exitCode === 0 ? 'bg-emerald-500/15 text-emerald-400' : 'bg-rose-500/15 text-rose-400',
          )}
        >
          exit {entry.exitCode}
        </span>
        <span className="text-[10px] text-slate-500">{entry.durationMs}ms</span>
        <span className="text-[10px] text-slate-500">{entry.timestamp}</span>
      </div>
      <AnsiText text={entry.stdout} className="mt-1 text-slate-200" />
      <AnsiText text={entry.stderr} className="mt-1 text-rose-300" />
      {saysNoShell(entry.stderr) ? (
        <div data-testid="runner-shell-help" className="mt-2 flex flex-wrap gap-2">
          {help.otherContainers.map((name) => (
            <button key={name} type="button" className={button} onClick={() => help.onSwitchContainer(name)}>
              <ArrowRightLeft className="h-3 w-3" /> Switch to: {name}
            </button>
          ))}
          <Tooltip content="Copy ephemeral debug command">
            <button
              type="button"
              className={button}
              onClick={() =>
                void copyToClipboard(
                  debugCommand(help.kubectl, help.namespace, help.pod, help.debugTarget),
                  'Debug command copied to clipboard',
                )
              }
            >
              Copy kubectl debug
            </button>
          </Tooltip>
          <button type="button" className={button} onClick={help.onViewLogs}>
            <FileText className="h-3 w-3" /> View Logs
          </button>
        </div>
      ) : null}
    </div>
  );
}
