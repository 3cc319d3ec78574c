import { defineConfig } from 'vitest/config';

// The browser tests that measure time: as the browser tests, but run alone on
// a machine with nothing else to do.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.timing.ts'],
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 150_000,
  },
});
