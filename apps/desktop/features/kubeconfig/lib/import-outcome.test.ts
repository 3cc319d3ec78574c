import { describe, expect, it } from 'vitest';
import { importOutcome } from './import-outcome';

describe('the toast after an import', () => {
  it.each([
    ['connected', 'success', "Successfully imported 6 cluster context(s)! Connected to 'main'"],
    ['degraded', 'success', "Successfully imported 6 cluster context(s)! Connected to 'main'"],
    ['checking', 'success', "Successfully imported 6 cluster context(s)! Connecting to 'main'"],
    ['offline', 'warning', "Imported 6 cluster context(s), but cannot connect to 'main'"],
  ] as const)('over a context that is %s', (status, tone, title) => {
    expect(importOutcome(6, 'main', status)).toEqual({ tone, title });
  });

  it('names no connection when no context became current', () => {
    const outcome = importOutcome(2, '', 'offline');
    expect(outcome.tone).toBe('success');
    expect(outcome.title).not.toMatch(/connect/i);
  });
});
