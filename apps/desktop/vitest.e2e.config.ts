import { defineConfig } from 'vitest/config';
import { patience, testPatience } from './e2e/patience';

// The browser tests: Debian's chromium, through the development bridge, against
// the real engine. One file at a time; they share port 3005. Every wait has
// the same patience, so a loaded machine only makes them slower.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: testPatience,
    hookTimeout: testPatience,
    expect: { poll: { timeout: patience } },
  },
});
