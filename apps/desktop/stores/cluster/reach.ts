// The engine's evidence of a context's reach ("clusters.connectionChanged")
// into the store: the context's entry, and for the current context its
// `connectionStatus`, latency and `reach`. When the current context comes
// back, what the lost connection left unread is read again without a click.

import type { ConnectionChangedEvent, DiagnosticResult } from '@/lib/engine-api/wire-types';
import { isRecord } from '@/lib/engine-api/reply-checks';
import { useFleetStore } from '@/stores/fleet-store';
import type { Reach } from './currency';
import type { ClusterState, ConnectionStatus, GetState, SetState } from './state';

const timeOf = (text: unknown): number | null => {
  const at = typeof text === 'string' ? Date.parse(text) : Number.NaN;
  return Number.isNaN(at) ? null : at;
};

export const isConnectionChange = (value: unknown): value is ConnectionChangedEvent =>
  isRecord(value) && typeof value.context === 'string' && (value.status === 'connected' || value.status === 'offline');

// A diagnosis that failed for reach says why in its first failed stage.
export function reachOfDiagnosis(answer: DiagnosticResult, at: number): Reach | null {
  if (answer.status === 'connected' || answer.status === 'degraded') return { reachable: true, since: at, reason: '' };
  const failed = (['network', 'tls', 'authentication', 'rbac'] as const)
    .map((stage) => answer.stages[stage])
    .find((stage) => stage && !stage.passed);
  return { reachable: false, since: at, reason: failed?.message || answer.remediation || '' };
}

// A reachable context keeps a restriction its diagnosis found.
function statusWhenReachable(state: ClusterState): ConnectionStatus {
  return state.diagnosticResult?.status === 'degraded' ? 'degraded' : 'connected';
}

export function applyConnectionChanged(set: SetState, get: GetState, event: ConnectionChangedEvent): void {
  const state = get();
  const reachable = event.status === 'connected';
  const latency = reachable && typeof event.latencyMs === 'number' && event.latencyMs > 0 ? event.latencyMs : 0;
  const entryStatus: ConnectionStatus = reachable ? 'connected' : 'offline';
  const update: Partial<ClusterState> = {
    availableContexts: state.availableContexts.map((c) =>
      c.name === event.context ? { ...c, status: entryStatus, latencyMs: latency || c.latencyMs } : c,
    ),
  };
  const current = event.context === state.currentContext && event.context !== '';
  const wasUnreachable = state.connectionStatus === 'offline' || state.reach?.reachable === false;
  if (current) {
    update.reach = { reachable, since: timeOf(event.since), reason: reachable ? '' : (event.reason ?? '') };
    update.connectionStatus = reachable ? statusWhenReachable(state) : 'offline';
    update.latencyMs = reachable ? latency || state.latencyMs : 0;
  }
  set(update);
  useFleetStore.getState().noteReach(event.context, reachable, event.reason ?? '');
  if (current && reachable && wasUnreachable) caughtUp(get);
}

// Back from an outage: the watches resume on their own; the overview, the
// namespaces and the counts are read once, and a context never diagnosed
// while reachable is diagnosed now.
function caughtUp(get: GetState) {
  const store = get();
  const context = store.currentContext;
  const diagnosis = store.diagnosticResult;
  if (!diagnosis || (diagnosis.status !== 'connected' && diagnosis.status !== 'degraded')) {
    void store.diagnoseContext(context);
  }
  void store.loadNamespaces(context);
  void store.loadClusterOverview(context, store.currentNamespace);
  void store.loadNetworkingCounts(store.currentNamespace, context);
  if (store.pods.size === 0) void store.loadPods(store.currentNamespace, context);
}
