import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  resolve: { alias: { '@': fileURLToPath(new URL('.', import.meta.url)) } },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'e2e/**/*.e2e.ts', 'e2e/**/*.bench.ts', 'out/**', '.next/**'],
    restoreMocks: true,
    setupFiles: ['./test-setup.ts'],
    // The checks count work, not time: the bound only stops a hung test, and a
    // loaded machine must not turn the big-list cases into failures.
    testTimeout: 60_000,
  },
});
