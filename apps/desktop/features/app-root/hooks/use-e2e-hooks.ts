'use client';

import { useEffect } from 'react';
import { installE2eHooks } from '@/lib/e2e/e2e-hooks';

// Present only in the build for the end-to-end tests (next.config.ts).
export function useE2eHooks() {
  useEffect(() => {
    installE2eHooks?.();
  }, []);
}
