import { act, cleanup, renderHook } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { copyAllText, useCommandRunner, type RunnerTarget } from './hooks/use-command-runner';

const target: RunnerTarget = {
  contextName: 'shown',
  namespace: 'shop',
  pod: 'web-1',
  container: 'app',
  shellChoice: 'auto',
};

function mount(onExit = vi.fn()) {
  return { onExit, ...renderHook(() => useCommandRunner(onExit, createRef<HTMLInputElement>())) };
}

async function run(result: { current: ReturnType<typeof useCommandRunner> }, text: string) {
  await act(async () => {
    await result.current.run(target, text, true);
  });
  await act(settle);
}

const scripts = () => callsOf('pods.exec').map((p) => (p as { command: string[] }).command);

beforeEach(() => {
  resetFakeTransport();
  vi.mocked(toast.error).mockClear();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'shown' });
});
afterEach(cleanup);

describe('the Command Runner', () => {
  it('runs later commands in the directory a cd reported', async () => {
    answer('pods.exec', (params: unknown) => {
      const script = (params as { command: string[] }).command[2]!;
      return script.endsWith('pwd')
        ? { stdout: '/tmp\n', stderr: '', exitCode: 0 }
        : { stdout: 'a b', stderr: '', exitCode: 0 };
    });
    const { result } = mount();
    await run(result, 'cd /tmp');
    await run(result, 'ls');
    expect(scripts()).toEqual([
      ['/bin/sh', '-c', 'cd /tmp && pwd'],
      ['/bin/sh', '-c', 'cd "/tmp" && (ls)'],
    ]);
    expect(callsOf('pods.exec')[0]).toMatchObject({
      contextName: 'shown',
      namespace: 'shop',
      podName: 'web-1',
      container: 'app',
    });
    expect(result.current.cwd).toBe('/tmp');
    expect(result.current.history.map((e) => [e.command, e.cwd, e.stdout])).toEqual([
      ['cd /tmp', '/tmp', ''],
      ['ls', '/tmp', 'a b'],
    ]);
    expect(result.current.input).toBe('');
  });

  it('keeps the directory when a cd fails', async () => {
    answer('pods.exec', { stdout: '', stderr: '', exitCode: 1 });
    const { result } = mount();
    await run(result, 'cd /nope');
    expect(result.current.cwd).toBe('');
    expect(result.current.history[0]).toMatchObject({
      cwd: '~',
      stderr: 'cd: /nope: No such file or directory',
      exitCode: 1,
    });
  });

  it.each([
    ['a command', 'ls', 'Exec error: Command execution failed: boom', 1],
    ['a cd', 'cd /x', 'cd error: Command execution failed: boom', 0],
  ])('reports a failed call of %s', async (_, text, toastText, entries) => {
    fail('pods.exec', 'Command execution failed: boom');
    const { result } = mount();
    await run(result, text);
    expect(toast.error).toHaveBeenCalledWith(toastText);
    expect(result.current.history).toHaveLength(entries);
    if (entries)
      expect(result.current.history[0]).toMatchObject({
        stderr: 'Execution failed: Command execution failed: boom',
        exitCode: 1,
      });
  });

  it('clears without calling the engine and closes on exit', async () => {
    answer('pods.exec', { stdout: 'x', stderr: '', exitCode: 0 });
    const { result, onExit } = mount();
    await run(result, 'echo x');
    await run(result, 'CLEAR');
    expect(result.current.history).toEqual([]);
    await run(result, 'Exit');
    expect(onExit).toHaveBeenCalledOnce();
    expect(callsOf('pods.exec')).toHaveLength(1);
  });

  it('runs in the chosen shell, and leaves out an unchosen container', async () => {
    answer('pods.exec', { stdout: '', stderr: '', exitCode: 0 });
    const { result } = mount();
    await act(async () => {
      await result.current.run({ ...target, container: '', shellChoice: '/bin/bash' }, 'id', false);
    });
    expect(callsOf('pods.exec')[0]).not.toHaveProperty('container');
    expect(scripts()[0]).toEqual(['/bin/bash', '-c', 'id']);
  });

  it('copies every entry with its stderr', () => {
    const entry = { cwd: '~', timestamp: 't', exitCode: 0, durationMs: 1 };
    expect(
      copyAllText([
        { ...entry, command: 'ls', stdout: 'a', stderr: '' },
        { ...entry, command: 'cat x', stdout: '', stderr: 'no x' },
      ]),
    ).toBe('$ ls\na\n\n$ cat x\n\nSTDERR:\nno x');
  });
});
