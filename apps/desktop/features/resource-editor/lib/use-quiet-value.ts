'use client';

import { useEffect, useState } from 'react';

// The value once it has stopped changing for a moment: work derived from a
// large text being typed then runs between bursts of keystrokes, not in the
// frames that paint them.
export function useQuietValue<T>(value: T, quietMs: number): T {
  const [quiet, setQuiet] = useState(value);
  useEffect(() => {
    if (Object.is(quiet, value)) return;
    const timer = setTimeout(() => setQuiet(value), quietMs);
    return () => clearTimeout(timer);
  }, [value, quiet, quietMs]);
  return quiet;
}
