import { defineConfig } from 'vitest/config';

// Browser benchmarks (e2e/bench): run by hand against a cluster that already
// holds their objects; they print figures and fail only when they cannot measure.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/bench/**/*.bench.ts'],
    fileParallelism: false,
    hookTimeout: 150_000,
  },
});
