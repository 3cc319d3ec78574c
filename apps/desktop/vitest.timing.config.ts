import { defineConfig } from 'vitest/config';
import { patience, testPatience } from './e2e/patience';

// The browser tests that measure time: as the browser tests, but one file at a
// time, on a machine with nothing else to do.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.timing.ts'],
    fileParallelism: false,
    testTimeout: testPatience,
    hookTimeout: testPatience,
    expect: { poll: { timeout: patience } },
  },
});
