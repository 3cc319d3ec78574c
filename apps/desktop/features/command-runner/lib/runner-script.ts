// How the Command Runner keeps a working directory across one-off commands:
// each script first changes into the directory the last "cd" reported.

import type { ExecPodResult } from '@/lib/engine-api';
import { shellDoubleQuote } from '@/lib/shell/quote';

export type RunnerInput =
  | { kind: 'empty' }
  | { kind: 'clear' }
  | { kind: 'exit' }
  | { kind: 'cd'; target: string }
  | { kind: 'command'; command: string };

export function readInput(text: string): RunnerInput {
  const command = text.trim();
  if (!command) return { kind: 'empty' };
  const lower = command.toLowerCase();
  if (lower === 'clear' || lower === 'cls') return { kind: 'clear' };
  if (lower === 'exit' || lower === 'quit') return { kind: 'exit' };
  const cd = /^cd(?:\s+(.*))?$/.exec(command);
  if (cd) return { kind: 'cd', target: cd[1]?.trim() || '~' };
  return { kind: 'command', command };
}

export function cdScript(cwd: string, target: string): string {
  return cwd ? `cd ${shellDoubleQuote(cwd)} && cd ${target} && pwd` : `cd ${target} && pwd`;
}

export function commandScript(cwd: string, command: string): string {
  return cwd ? `cd ${shellDoubleQuote(cwd)} && (${command})` : command;
}

export interface CdOutcome {
  // The new working directory, when the change worked.
  cwd?: string;
  stderr: string;
  exitCode: number;
}

export function cdOutcome(answer: Partial<ExecPodResult>, target: string): CdOutcome {
  const exitCode = answer.exitCode ?? 1;
  if (answer.exitCode === 0) {
    const lines = (answer.stdout ?? '').trim().split('\n');
    return { cwd: lines[lines.length - 1]!.trim(), stderr: '', exitCode: 0 };
  }
  return { stderr: answer.stderr || `cd: ${target}: No such file or directory`, exitCode };
}

// Stderr that says the container has no shell to run the command in.
export function saysNoShell(stderr: string): boolean {
  return (
    stderr.includes('Distroless') ||
    stderr.includes('no such file or directory') ||
    stderr.includes('OCI runtime exec failed')
  );
}
