import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  resolve: { alias: { '@': fileURLToPath(new URL('.', import.meta.url)) } },
  test: {
    exclude: ['node_modules/**', 'e2e/**/*.e2e.ts', 'e2e/**/*.bench.ts', 'out/**', '.next/**'],
    restoreMocks: true,
    // The checks count work, not time: the bound only stops a hung test, and a
    // loaded machine must not turn the big-list cases into failures.
    testTimeout: 60_000,
    // A document costs each file most of a second to set up, so only the files
    // that render get one; a logic file that needs a window says so in its
    // first line (@vitest-environment jsdom).
    projects: [
      {
        extends: true,
        test: {
          name: 'render',
          include: ['**/*.test.tsx'],
          environment: 'jsdom',
          setupFiles: ['./test-setup.ts'],
        },
      },
      {
        extends: true,
        test: { name: 'logic', include: ['**/*.test.ts'], environment: 'node' },
      },
    ],
  },
});
