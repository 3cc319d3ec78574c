import { describe, expect, it } from 'vitest';
import { markChanged, sharedLoad } from './shared-loads';

// A load the test finishes by hand, counting how many were started.
function loads() {
  const started: Array<(value: string) => void> = [];
  const start = () => new Promise<string>((resolve) => started.push(resolve));
  return { started, start };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('shared loads', () => {
  it('gives a second caller the running load', async () => {
    const { started, start } = loads();
    const first = sharedLoad('a', start);
    const second = sharedLoad('a', start);
    expect(started).toHaveLength(1);
    started[0]!('one');
    expect(await Promise.all([first, second])).toEqual(['one', 'one']);
  });

  it('after a change starts a fresh load once the running one ends, and later callers join the fresh one', async () => {
    const { started, start } = loads();
    const stale = sharedLoad('b', start);
    markChanged();
    const fresh = sharedLoad('b', start);
    const joined = sharedLoad('b', start);
    // Never two at once: the fresh load waits for the stale one.
    expect(started).toHaveLength(1);
    started[0]!('before the change');
    expect(await stale).toBe('before the change');
    await tick();
    expect(started).toHaveLength(2);
    started[1]!('after the change');
    expect(await Promise.all([fresh, joined])).toEqual(['after the change', 'after the change']);
    // Nothing is left running: the next call starts anew.
    sharedLoad('b', start);
    expect(started).toHaveLength(3);
  });

  it('runs the fresh load even when the stale one failed', async () => {
    let calls = 0;
    const failing = sharedLoad('c', async () => {
      calls += 1;
      throw new Error('refused');
    });
    markChanged();
    const fresh = sharedLoad('c', async () => {
      calls += 1;
      return 'ok';
    });
    await expect(failing).rejects.toThrow('refused');
    expect(await fresh).toBe('ok');
    expect(calls).toBe(2);
  });
});
