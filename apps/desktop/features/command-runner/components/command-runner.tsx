'use client';

// The exec dialog's second mode: one command at a time through "pods.exec",
// with the working directory kept across commands and a command history.

import { ArrowDown, ArrowUp, LoaderCircle, Play } from 'lucide-react';
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import type { CommandRunnerState, RunnerTarget } from '../hooks/use-command-runner';
import { RunnerEntryView, type ShellHelp } from './runner-entry';

const PROMPT_CHARS = 16;

export function CommandRunner({
  runner,
  inputRef,
  target,
  defaultContainer,
  help,
}: {
  runner: CommandRunnerState;
  inputRef: RefObject<HTMLInputElement | null>;
  target: RunnerTarget;
  // The reference's container, for the prompt when none is selected.
  defaultContainer: string;
  help: Omit<ShellHelp, 'debugTarget'>;
}) {
  const output = useRef<HTMLDivElement>(null);
  const count = runner.history.length;
  useEffect(() => {
    const el = output.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [count]);

  const entryUser = (target.container || target.pod).slice(0, PROMPT_CHARS);
  const inputUser = (target.container || defaultContainer || 'app').slice(0, PROMPT_CHARS);
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void runner.run(target, runner.input, true);
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      runner.historyUp();
    } else if (e.key === 'ArrowDown') {
      e.preventDefault();
      runner.historyDown();
    }
  };

  return (
    <div data-testid="command-runner" className="flex min-h-0 flex-1 flex-col bg-[#080a0f] text-slate-300">
      <div ref={output} data-testid="runner-output" className="min-h-0 flex-1 overflow-auto px-4 py-2 select-text">
        {count === 0 ? (
          <div className="py-6 text-[12px] text-slate-400">
            <div className="font-mono text-slate-200">
              Command Runner ready for {target.pod} [{target.container || 'primary'}]
            </div>
            <p className="mt-1">
              Type commands below or click quick diagnostic chips above. Press{' '}
              <ArrowUp className="inline h-3 w-3" aria-label="up arrow" /> and{' '}
              <ArrowDown className="inline h-3 w-3" aria-label="down arrow" /> to cycle through command history.
            </p>
          </div>
        ) : (
          runner.history.map((entry, i) => (
            <RunnerEntryView
              key={i}
              entry={entry}
              promptUser={entryUser}
              help={{ ...help, debugTarget: target.container || defaultContainer || 'main' }}
            />
          ))
        )}
        {runner.isExecuting ? (
          <div className="flex items-center gap-2 py-2 text-[12px] text-slate-400">
            <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> Executing in pod container...
          </div>
        ) : null}
      </div>
      <div className="flex items-center gap-2 border-t border-white/10 px-4 py-2 font-mono text-[12px]">
        <span data-testid="runner-prompt" className="shrink-0 text-emerald-400">
          root@{inputUser}:<span className="text-sky-400">{runner.cwd || '~'}</span>#
        </span>
        <input
          ref={inputRef}
          data-testid="runner-input"
          value={runner.input}
          disabled={runner.isExecuting}
          onChange={(e) => runner.setInput(e.target.value)}
          onKeyDown={onKey}
          placeholder="Type command (e.g. ls -la, ps aux, cat config.json)... Press ↑/↓ for history"
          className="min-w-0 flex-1 bg-transparent text-slate-100 outline-none placeholder:text-slate-600 disabled:opacity-50"
        />
        <button
          type="button"
          data-testid="runner-run"
          disabled={runner.isExecuting || !runner.input.trim()}
          onClick={() => void runner.run(target, runner.input, true)}
          className="inline-flex h-7 items-center gap-1 rounded-md bg-accent px-3 font-sans text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
        >
          <Play className="h-3 w-3" /> Run
        </button>
      </div>
    </div>
  );
}
