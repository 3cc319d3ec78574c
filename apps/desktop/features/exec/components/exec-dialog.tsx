'use client';

// A shell in a container of a pod: the interactive terminal, or the Command
// Runner for one command at a time. Open while the store holds `execModalPod`.

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { Check, Copy, Eraser, FileText, Maximize2, Minimize2, SquareTerminal, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { SelectMenu, Tooltip } from '@/components/ui';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { CommandRunner } from '@/features/command-runner/components/command-runner';
import { copyAllText, useCommandRunner } from '@/features/command-runner/hooks/use-command-runner';
import { readPodRef } from '@/features/pod-logs/lib/log-options';
import { AUTO_SHELL } from '../lib/shell-options';
import { InteractiveTerminal } from './interactive-terminal';
import { QuickCommandsBar } from './quick-commands-bar';

type ExecMode = 'interactive' | 'history';

const MODE_FOCUS_MS = 150;
const QUICK_COMMAND_MS = 100;
const NO_CONTAINERS: string[] = [];

export function ExecDialog() {
  const storedRef = useClusterStore((s) => s.execModalPod);
  // The shell runs in the context the pod was opened from, also when it reconnects.
  const contextName = useClusterStore((s) => s.execModalPod?.context || s.currentContext);
  const close = useClusterStore((s) => s.closeExecModal);
  const ref = useMemo(() => (storedRef ? readPodRef(storedRef) : null), [storedRef]);
  const row = useClusterStore((s) => (ref ? s.pods.get(namespacedKey(ref)) : undefined));
  const containerNames = useMemo(() => row?.containers?.map((c) => c.name) ?? NO_CONTAINERS, [row]);
  const kubectl = useKubectlTarget(contextName);

  const [selectedContainer, setSelectedContainer] = useState('');
  const [shell, setShell] = useState(AUTO_SHELL);
  const [execMode, setExecMode] = useState<ExecMode>('interactive');
  const [quickCommand, setQuickCommand] = useState('');
  const [isMaximized, setIsMaximized] = useState(false);
  // A connected shell ends with the dialog: closing it then asks first.
  const [live, setLive] = useState(false);
  const [closeAsked, setCloseAsked] = useState<(() => void) | null>(null);
  // Bumped when the shell is kept: the question held the focus, the keys typed next belong to the shell.
  const [terminalFocus, setTerminalFocus] = useState(0);
  const keepShell = () => {
    setCloseAsked(null);
    setTerminalFocus((n) => n + 1);
  };
  const shellListOpen = useRef(false);
  const runnerInput = useRef<HTMLInputElement>(null);
  const runner = useCommandRunner(close, runnerInput);
  const { copied, copy } = useCopy('Terminal output copied');
  const { focusInput } = runner;

  // Closing clears the runner's history and input, the quick command and
  // the chosen container; the working directory, shell and mode stay.
  const [seenRef, setSeenRef] = useState(storedRef);
  if (seenRef !== storedRef) {
    setSeenRef(storedRef);
    if (!storedRef) {
      runner.reset();
      setQuickCommand('');
      setSelectedContainer('');
      setCloseAsked(null);
    }
  }
  // The chosen container while the pod still has it, else the reference's, else the first.
  const container =
    selectedContainer && containerNames.includes(selectedContainer)
      ? selectedContainer
      : ref?.container || containerNames[0] || '';

  useEffect(() => {
    if (ref && execMode === 'history') focusInput(MODE_FOCUS_MS);
  }, [ref, execMode, focusInput]);

  const target = useMemo(
    () => (ref ? { contextName, namespace: ref.namespace, pod: ref.name, container, shell } : null),
    [ref, contextName, container, shell],
  );

  const shellLive = live && execMode === 'interactive';
  // Runs `leave` (which closes the dialog) at once, or once the user agrees to end the shell.
  const requestClose = (leave: () => void = close) => {
    if (shellLive) setCloseAsked(() => leave);
    else leave();
  };
  const openLogs = () => {
    if (!ref) return;
    const store = useClusterStore.getState();
    store.openLogsModal({
      name: ref.name,
      namespace: ref.namespace,
      container: container || ref.container,
      context: contextName,
    });
    store.closeExecModal();
  };
  const viewLogs = () => requestClose(openLogs);
  const pickQuick = (command: string) => {
    if (!target) return;
    if (execMode === 'history') {
      void runner.run({ ...target, shellChoice: shell }, command, false);
      return;
    }
    setQuickCommand(command);
    setTimeout(() => setQuickCommand(''), QUICK_COMMAND_MS);
  };

  const headerButton =
    'inline-flex h-7 items-center gap-1 rounded-md px-2 text-[12px] text-muted hover:bg-surface-hover hover:text-foreground';
  const modeButton = (mode: ExecMode, label: string) => (
    <button
      type="button"
      aria-pressed={execMode === mode}
      onClick={() => setExecMode(mode)}
      className={cn(
        'h-7 rounded-md px-2.5 text-[12px]',
        execMode === mode ? 'bg-accent text-accent-foreground' : 'text-muted hover:bg-surface-hover',
      )}
    >
      {label}
    </button>
  );

  const returnFocus = useReturnFocus(ref !== null);
  return (
    <Dialog.Root open={ref !== null} onOpenChange={(open) => !open && requestClose()}>
      <Dialog.Portal>
        {/* No backdrop blur: the dialog repaints while lines or output arrive,
            and a blurred backdrop makes every such frame cost several. */}
        <Dialog.Overlay className="fixed inset-0 z-[60] backdrop-dim" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="exec-dialog"
          aria-describedby={undefined}
          aria-label="Close interactive exec session"
          onEscapeKeyDown={(e) => {
            // Escape in the open shell list closes only the list, in the
            // question it keeps the shell, and with a shell it is the shell's key.
            if (shellListOpen.current || shellLive) e.preventDefault();
            if (closeAsked) keepShell();
          }}
          // A click beside the dialog is no reason to end a shell.
          onInteractOutside={(e) => e.preventDefault()}
          className={cn(
            'fixed z-[60] flex flex-col overflow-hidden border border-border bg-surface',
            isMaximized
              ? 'inset-0'
              : 'top-1/2 left-1/2 h-[min(760px,90vh)] w-[min(1100px,95vw)] -translate-x-1/2 -translate-y-1/2 rounded-xl',
          )}
        >
          <div className="flex flex-wrap items-center gap-2 border-b border-border px-4 py-2.5">
            <SquareTerminal className="h-4 w-4 text-accent" />
            <Dialog.Title className="truncate font-mono text-[14px] font-semibold">{ref?.name}</Dialog.Title>
            <span className="font-mono text-[12px] text-muted">ns: {ref?.namespace}</span>
            <span data-testid="exec-context" className="font-mono text-[12px] text-muted">
              context: {contextName}
            </span>
            <span data-testid="exec-mode-badge" className="rounded bg-surface-active px-1.5 text-[10px] font-semibold">
              {execMode === 'interactive' ? 'WebSocket PTY' : 'SPDY Exec'}
            </span>
            <div className="ml-2 flex items-center gap-1 rounded-lg border border-border p-0.5">
              {modeButton('interactive', 'Interactive Shell')}
              {modeButton('history', 'Command Runner')}
            </div>
            <div className="ml-auto flex items-center gap-1">
              {containerNames.length > 1 ? (
                <SelectMenu
                  value={container}
                  onChange={setSelectedContainer}
                  options={containerNames.map((name) => ({ value: name, label: name }))}
                  placeholder="Container"
                  ariaLabel="Container"
                  triggerTestId="exec-container-select"
                  className="w-40"
                />
              ) : null}
              {execMode === 'history' ? (
                <>
                  <Tooltip content="Clear Terminal Output">
                    <button
                      type="button"
                      aria-label="Clear Terminal Output"
                      className={headerButton}
                      onClick={runner.clearHistory}
                    >
                      <Eraser className="h-3.5 w-3.5" />
                    </button>
                  </Tooltip>
                  <Tooltip content={copied ? 'Copied to clipboard' : 'Copy All Terminal Output'}>
                    <button
                      type="button"
                      aria-label="Copy All Terminal Output"
                      className={headerButton}
                      onClick={() => void copy(copyAllText(runner.history))}
                    >
                      {copied ? <Check className="h-3.5 w-3.5 text-emerald-500" /> : <Copy className="h-3.5 w-3.5" />}
                    </button>
                  </Tooltip>
                </>
              ) : null}
              <Tooltip content="View Logs">
                <button type="button" className={headerButton} onClick={viewLogs}>
                  <FileText className="h-3.5 w-3.5" /> View Logs
                </button>
              </Tooltip>
              <Tooltip content={isMaximized ? 'Restore window' : 'Maximize window'}>
                <button
                  type="button"
                  aria-label={isMaximized ? 'Restore window' : 'Maximize window'}
                  className={headerButton}
                  onClick={() => setIsMaximized((m) => !m)}
                >
                  {isMaximized ? <Minimize2 className="h-3.5 w-3.5" /> : <Maximize2 className="h-3.5 w-3.5" />}
                </button>
              </Tooltip>
              <Tooltip content="Close session" shortcut="Esc">
                <button
                  type="button"
                  aria-label="Close interactive exec session"
                  className={headerButton}
                  onClick={() => requestClose()}
                >
                  <X className="h-4 w-4" />
                </button>
              </Tooltip>
            </div>
          </div>
          {closeAsked ? (
            <EndSessionQuestion
              where={`${container || 'main'}@${ref?.name ?? ''}`}
              onKeep={keepShell}
              onEnd={() => {
                const leave = closeAsked;
                setCloseAsked(null);
                leave();
              }}
            />
          ) : null}
          <QuickCommandsBar disabled={runner.isExecuting} onPick={pickQuick} />
          {target && execMode === 'interactive' ? (
            <InteractiveTerminal
              target={target}
              containers={containerNames}
              quickCommand={quickCommand}
              focusRequest={terminalFocus}
              onShellChange={setShell}
              onShellListOpen={(open) => (shellListOpen.current = open)}
              onLiveChange={setLive}
              onRunner={() => setExecMode('history')}
              onViewLogs={viewLogs}
              onSwitchContainer={setSelectedContainer}
            />
          ) : null}
          {target && execMode === 'history' ? (
            <CommandRunner
              runner={runner}
              inputRef={runnerInput}
              target={{ ...target, shellChoice: shell }}
              defaultContainer={ref?.container ?? ''}
              help={{
                kubectl,
                namespace: target.namespace,
                pod: target.pod,
                otherContainers: containerNames.filter((c) => c !== container),
                onSwitchContainer: setSelectedContainer,
                onViewLogs: viewLogs,
              }}
            />
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// Asked before a connected shell is closed: anything running in it ends too.
function EndSessionQuestion({ where, onKeep, onEnd }: { where: string; onKeep: () => void; onEnd: () => void }) {
  return (
    <div
      role="alertdialog"
      aria-label="End the shell session?"
      data-testid="exec-close-question"
      className="flex flex-wrap items-center gap-3 border-b border-rose-500/40 bg-rose-500/10 px-4 py-2 text-[12px]"
    >
      <span className="min-w-0 flex-1">
        End the shell session in <span className="font-mono">{where}</span>? Whatever runs in it stops.
      </span>
      <button
        type="button"
        autoFocus
        onClick={onKeep}
        className="h-7 rounded-md border border-border bg-surface px-2.5 hover:bg-surface-hover"
      >
        Keep Shell
      </button>
      <button
        type="button"
        data-testid="exec-close-confirm"
        onClick={onEnd}
        className="h-7 rounded-md bg-rose-600 px-2.5 font-medium text-white hover:bg-rose-500"
      >
        End Session
      </button>
    </div>
  );
}
