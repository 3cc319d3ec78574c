'use client';

// The actions menu of a pod row: logs, shell, restart, the copied kubectl
// commands and delete. It opens upward when the window has little room below.

import { Check, ChevronRight, FileText, MoreHorizontal, RotateCw, Terminal, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { PodSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { podCommands } from '../lib/pod-commands';
import { copyToClipboard } from './copy-button';

const OPEN_UPWARD_BELOW_PX = 280;
const COMMAND_MARK_MS = 1200;

export function PodActionsMenu({ pod }: { pod: PodSummary }) {
  const [open, setOpen] = useState(false);
  const [upward, setUpward] = useState(false);
  const [showCli, setShowCli] = useState(false);
  const [copied, setCopied] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const toggle = () => {
    const bottom = button.current?.getBoundingClientRect().bottom ?? 0;
    setUpward(window.innerHeight - bottom < OPEN_UPWARD_BELOW_PX);
    setShowCli(false);
    setOpen((o) => !o);
  };
  const ref = { name: pod.name, namespace: pod.namespace };
  const run = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const store = useClusterStore.getState;
  const copy = async (label: string, command: string) => {
    if (!(await copyToClipboard(command, `Copied: ${command}`))) return;
    setCopied(label);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(null), COMMAND_MARK_MS);
  };

  const item = 'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12px] hover:bg-surface-hover';
  return (
    <div ref={root} className="relative">
      <button
        ref={button}
        type="button"
        title="Actions menu"
        aria-label={`Actions for ${pod.name}`}
        aria-expanded={open}
        onClick={toggle}
        className="flex size-7 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground"
      >
        <MoreHorizontal className="size-4" />
      </button>
      {open && (
        <div
          role="menu"
          className={cn(
            'absolute right-0 z-30 w-64 rounded-lg border border-border bg-surface-elevated p-1 shadow-lg',
            upward ? 'bottom-full mb-1' : 'top-full mt-1',
          )}
        >
          <div className="border-b border-border-subtle px-2 py-1.5">
            <div className="truncate font-mono text-[12px] font-medium">{pod.name}</div>
            <div className="truncate text-[11px] text-muted">{pod.namespace}</div>
          </div>
          <button role="menuitem" type="button" className={item} onClick={run(() => store().openLogsModal(ref))}>
            <FileText className="size-3.5" /> View Logs
          </button>
          <button role="menuitem" type="button" className={item} onClick={run(() => store().openExecModal(ref))}>
            <Terminal className="size-3.5" /> Exec Shell
          </button>
          <button role="menuitem" type="button" className={item} onClick={run(() => store().openRestartConfirm(ref))}>
            <RotateCw className="size-3.5" /> Restart Pod
          </button>
          <button
            role="menuitem"
            type="button"
            aria-expanded={showCli}
            className={item}
            onClick={() => setShowCli((s) => !s)}
          >
            <ChevronRight className={cn('size-3.5 transition-transform', showCli && 'rotate-90')} /> Quick kubectl CLI
          </button>
          {showCli && (
            <div className="mb-1 ml-5 border-l border-border-subtle pl-1">
              {podCommands(pod).map(([label, command]) => (
                <button
                  key={label}
                  type="button"
                  title={command}
                  className={item}
                  onClick={() => void copy(label, command)}
                >
                  <span className="flex-1">{label}</span>
                  {copied === label && <Check className="size-3 text-emerald-500" />}
                </button>
              ))}
            </div>
          )}
          <button
            role="menuitem"
            type="button"
            className={cn(item, 'text-rose-600 dark:text-rose-400')}
            onClick={run(() => store().openDeleteConfirm(ref))}
          >
            <Trash2 className="size-3.5" /> Delete Pod
          </button>
        </div>
      )}
    </div>
  );
}
