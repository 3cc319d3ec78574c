import { availableParallelism } from 'node:os';
import path from 'node:path';
import { defineConfig } from 'vitest/config';
import { BaseSequencer, type TestSpecification } from 'vitest/node';
import { patience, testPatience } from './e2e/patience';

// Each file drives a chromium, a bridge and an engine of its own, about three
// cores' worth at their busiest: a worker for every three cores begun (three
// on eight, one on two). LUMAVANE_E2E_WORKERS sets the number instead.
const workers = Number(process.env.LUMAVANE_E2E_WORKERS) || Math.ceil(availableParallelism() / 3);

// The accessibility walks take several times as long as any other file, also
// in a fresh checkout that has no timings of an earlier run: they start first,
// and the other files fill the workers around them.
class WalksFirst extends BaseSequencer {
  async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const sorted = await super.sort(files);
    const walk = (file: TestSpecification) => path.basename(file.moduleId).startsWith('accessibility');
    return [...sorted.filter(walk), ...sorted.filter((file) => !walk(file))];
  }
}

// The browser tests: Debian's chromium, through the development bridge, against
// the real engine. Files run side by side, each in a process of its own with a
// bridge port of its own (see e2e/harness.ts) and namespaces of its own. Every
// wait has the same patience, so a loaded machine only makes them slower.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    pool: 'forks',
    fileParallelism: workers > 1,
    maxWorkers: workers,
    sequence: { sequencer: WalksFirst },
    testTimeout: testPatience,
    hookTimeout: testPatience,
    expect: { poll: { timeout: patience } },
  },
});
