// The browser tests' own kubectl calls, patient with a slow cluster: a call
// that fails for a reason that passes (a time-out, a refused or reset
// connection, a 5xx) runs again, up to about two minutes in all; any other
// failure, and every success, comes back at once. The reasons are the
// repository's one table, testing/support/transient_failures.txt. Never for
// the engine's answers, which are what the tests judge.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export interface FailureTexts {
  retry: string[];
  answer: string[];
}

// Lines "retry TEXT" and "final TEXT"; others are comments.
export function parseFailureTexts(table: string): FailureTexts {
  const texts: FailureTexts = { retry: [], answer: [] };
  for (const line of table.split('\n')) {
    if (line.length <= 6) continue;
    if (line.startsWith('retry ')) texts.retry.push(line.slice(6));
    if (line.startsWith('final ')) texts.answer.push(line.slice(6));
  }
  return texts;
}

// A failure worth another try: a passing reason and no answer about the request.
export function failurePasses(output: string, texts: FailureTexts): boolean {
  return !texts.answer.some((t) => output.includes(t)) && texts.retry.some((t) => output.includes(t));
}

let table: FailureTexts | undefined;
function failureTexts(): FailureTexts {
  table ??= parseFailureTexts(
    readFileSync(fileURLToPath(new URL('../../../testing/support/transient_failures.txt', import.meta.url)), 'utf8'),
  );
  return table;
}

export const clusterPatience = 120_000;

export interface KubectlRun {
  status: number | null;
  stdout: string;
  stderr: string;
  attempts: number;
}

export interface KubectlOptions {
  input?: string;
  env?: NodeJS.ProcessEnv;
  // One run's bound (kubectl's own waits included).
  timeout?: number;
  // The bound of all runs together.
  patience?: number;
}

const pauseOf = (attempt: number) => Math.min(1_000 * 2 ** (attempt - 1), 4_000);

// kubectl with `args`, run again while it fails for a reason that passes.
export function kubectlPatiently(args: readonly string[], options: KubectlOptions = {}): KubectlRun {
  const deadline = Date.now() + (options.patience ?? clusterPatience);
  for (let attempts = 1; ; attempts++) {
    const run = spawnSync('kubectl', args, {
      input: options.input,
      env: options.env,
      encoding: 'utf8',
      timeout: options.timeout ?? clusterPatience,
      maxBuffer: 64 * 1024 * 1024,
    });
    const result = { status: run.status, stdout: run.stdout ?? '', stderr: run.stderr ?? '', attempts };
    const pause = pauseOf(attempts);
    if (
      run.status === 0 ||
      Date.now() + pause >= deadline ||
      !failurePasses(result.stdout + result.stderr, failureTexts())
    ) {
      return result;
    }
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, pause);
  }
}
