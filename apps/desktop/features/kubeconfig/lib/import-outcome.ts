// What the toast after an import says: "Connected" only when the context
// made current answered; an import that worked over a cluster that does not
// is still an import, and says it cannot connect.

import type { ConnectionStatus } from '@/stores/cluster/state';

export interface ImportOutcome {
  tone: 'success' | 'warning';
  title: string;
}

export function importOutcome(count: number, active: string, status: ConnectionStatus): ImportOutcome {
  const imported = `Successfully imported ${count} cluster context(s)!`;
  if (!active) return { tone: 'success', title: imported };
  if (status === 'connected' || status === 'degraded') {
    return { tone: 'success', title: `${imported} Connected to '${active}'` };
  }
  if (status === 'checking') return { tone: 'success', title: `${imported} Connecting to '${active}'` };
  return { tone: 'warning', title: `Imported ${count} cluster context(s), but cannot connect to '${active}'` };
}
