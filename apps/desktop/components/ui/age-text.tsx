'use client';

import { ageSince } from '@/lib/time/age';
import { useNow } from '@/lib/time/use-now';

// Only this text redraws as the clock moves, not the row around it.
export function AgeText({ since, fallback }: { since: string | undefined; fallback: string }) {
  const now = useNow();
  return <>{ageSince(since, now, fallback)}</>;
}
