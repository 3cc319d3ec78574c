import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import { patience, testPatience } from './e2e/patience';

// Each file drives a chromium, a bridge and an engine of its own, about three
// cores' worth at their busiest; LUMAVANE_E2E_WORKERS sets the number instead.
const workers = Number(process.env.LUMAVANE_E2E_WORKERS) || Math.max(1, Math.floor(availableParallelism() / 3));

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
    testTimeout: testPatience,
    hookTimeout: testPatience,
    expect: { poll: { timeout: patience } },
  },
});
