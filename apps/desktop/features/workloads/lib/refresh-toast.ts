// The Refresh button's word: the information toast only after a read that
// came back; a failed one says it failed and why.

import { toast } from 'sonner';
import type { LoadOutcome } from '@/stores/cluster/list-kinds';

export async function refreshAndTell(load: Promise<LoadOutcome> | void, noun: string): Promise<void> {
  const outcome = await load;
  if (!outcome || outcome.ok) toast.info(`Refreshed ${noun} telemetry`);
  else toast.error(`Could not refresh ${noun} telemetry: ${outcome.message}`);
}
