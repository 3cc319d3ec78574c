import { defineConfig } from 'vitest/config';

// The browser tests: Debian's chromium, through the development bridge, against
// the real engine. One file at a time; they share port 3005.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 150_000,
  },
});
