import nextVitals from 'eslint-config-next/core-web-vitals';
import nextTypescript from 'eslint-config-next/typescript';

const config = [
  ...nextVitals,
  ...nextTypescript,
  {
    rules: {
      // Props taken out of a rest spread so they are not passed on count as used.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
  { ignores: ['node_modules/**', '.next/**', 'out/**', 'out-e2e/**', 'next-env.d.ts'] },
];

export default config;
