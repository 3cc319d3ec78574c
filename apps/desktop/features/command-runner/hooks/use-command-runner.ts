'use client';

// The Command Runner's state: entries, the working directory, the input
// line with its history browsing, and the runs through "pods.exec".

import { useCallback, useRef, useState, type RefObject } from 'react';
import { toast } from 'sonner';
import { useClusterStore } from '@/stores/cluster-store';
import { runnerShell } from '@/features/exec/lib/shell-options';
import { browseDown, browseUp, type Browse } from '../lib/runner-history';
import { cdOutcome, cdScript, commandScript, readInput } from '../lib/runner-script';
import { failureText } from '@/lib/errors/failure-text';

export interface RunnerEntry {
  command: string;
  cwd: string;
  timestamp: string;
  stdout: string;
  stderr: string;
  exitCode: number;
  durationMs: number;
}

export interface RunnerTarget {
  contextName: string;
  namespace: string;
  pod: string;
  container: string;
  shellChoice: string;
}

const FOCUS_DELAY_MS = 50;

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function copyAllText(history: readonly RunnerEntry[]): string {
  return history.map((e) => `$ ${e.command}\n${e.stdout}${e.stderr ? `\nSTDERR:\n${e.stderr}` : ''}`).join('\n\n');
}

export function useCommandRunner(onExit: () => void, input: RefObject<HTMLInputElement | null>) {
  const [history, setHistory] = useState<RunnerEntry[]>([]);
  // Kept across openings of the dialog.
  const [cwd, setCwd] = useState('');
  const [browse, setBrowse] = useState<Browse>({ index: -1, draft: '', input: '' });
  const [isExecuting, setIsExecuting] = useState(false);
  const executing = useRef(false);

  const focusInput = useCallback(
    (delay: number) => {
      setTimeout(() => input.current?.focus(), delay);
    },
    [input],
  );

  // The dialog closed: everything but the working directory goes.
  const reset = useCallback(() => {
    setHistory([]);
    setBrowse({ index: -1, draft: '', input: '' });
  }, []);

  const setInput = (text: string) =>
    setBrowse((b) => (b.index === -1 ? { index: -1, draft: text, input: text } : { ...b, input: text }));

  const run = async (target: RunnerTarget, text: string, typed: boolean) => {
    const parsed = readInput(text);
    if (parsed.kind === 'empty' || executing.current) return;
    if (parsed.kind === 'clear') {
      setHistory([]);
      if (typed) setBrowse({ index: -1, draft: '', input: '' });
      return;
    }
    if (parsed.kind === 'exit') {
      onExit();
      return;
    }
    const command = text.trim();
    const script = parsed.kind === 'cd' ? cdScript(cwd, parsed.target) : commandScript(cwd, parsed.command);
    executing.current = true;
    setIsExecuting(true);
    setBrowse((b) => ({ ...b, index: -1 }));
    const started = performance.now();
    const timestamp = new Date().toLocaleTimeString();
    const add = (entry: Omit<RunnerEntry, 'command' | 'timestamp' | 'durationMs'>) =>
      setHistory((h) => [...h, { command, timestamp, durationMs: Math.round(performance.now() - started), ...entry }]);
    try {
      const answer = await useClusterStore.getState().execPod({
        contextName: target.contextName,
        namespace: target.namespace,
        podName: target.pod,
        ...(target.container ? { container: target.container } : {}),
        command: [runnerShell(target.shellChoice), '-c', script],
      });
      if (parsed.kind === 'cd') {
        const outcome = cdOutcome(answer, parsed.target);
        if (outcome.cwd !== undefined) setCwd(outcome.cwd);
        add({ cwd: outcome.cwd || cwd || '~', stdout: '', stderr: outcome.stderr, exitCode: outcome.exitCode });
      } else {
        add({
          cwd: cwd || '~',
          stdout: answer.stdout ?? '',
          stderr: answer.stderr ?? '',
          exitCode: answer.exitCode ?? 0,
        });
      }
    } catch (failure) {
      const message = messageOf(failure);
      if (parsed.kind === 'cd') {
        toast.error(failureText('cd error', failure));
      } else {
        toast.error(failureText('Exec error', failure));
        add({ cwd: cwd || '~', stdout: '', stderr: `Execution failed: ${message}`, exitCode: 1 });
      }
    } finally {
      executing.current = false;
      setIsExecuting(false);
      if (typed) setBrowse({ index: -1, draft: '', input: '' });
      focusInput(FOCUS_DELAY_MS);
    }
  };

  const commands = history.map((e) => e.command);
  return {
    history,
    cwd,
    input: browse.input,
    setInput,
    isExecuting,
    focusInput,
    run,
    historyUp: () => setBrowse((b) => browseUp(commands, b)),
    historyDown: () => setBrowse((b) => browseDown(commands, b)),
    clearHistory: () => setHistory([]),
    reset,
  };
}

export type CommandRunnerState = ReturnType<typeof useCommandRunner>;
