// The Refresh button's word: the information toast only after a read that
// came back; a failed one says it failed and why.

import { listRefreshed } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import type { LoadOutcome } from '@/stores/cluster/list-kinds';

export async function refreshAndTell(load: Promise<LoadOutcome>, noun: string): Promise<void> {
  showTold(listRefreshed(noun, await load));
}
