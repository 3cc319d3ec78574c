// The engine watches that keep the lists on screen current. A screen holds
// the watches of its list while it shows (one per engine kind, shared by every
// screen that shows the same list); their changes are applied to the rows by
// key, and their states become the list's `watchStates` entry. A watch of a
// kind that backs no list (the namespaces) hands its changes to a sink of its
// own instead. Module state beside the store, like the shared loads.

import { rpc } from '@/lib/engine-api';
import type {
  ResourcesChangedEvent,
  SummaryRow,
  WatchStateEvent,
  WatchSubscription,
} from '@/lib/engine-api/wire-types';
import type { WatchPhase, WatchState } from './currency';
import type { KeyedRows, RowChange } from './keyed-rows';
import { keyOfKind, listKinds, loadedOnceField, loadingField, totalField, type ListKind } from './list-kinds';
import { messageOf } from './scope';
import { watchedRowGaps } from './watched-row-gaps';
import type { ClusterState, GetState, SetState } from './state';

export interface WatchTransport {
  subscribe: (params: { contextName: string; kind: string; namespace: string }) => Promise<WatchSubscription>;
  unsubscribe: (watchId: string) => Promise<unknown>;
}

const engineTransport: WatchTransport = {
  subscribe: (params) => rpc('watch.subscribe', params),
  unsubscribe: (watchId) => rpc('watch.unsubscribe', { watchId }),
};

// Where the changes of a watch that backs no list go.
export interface WatchSink {
  changed: (event: ResourcesChangedEvent) => void;
  state?: (state: WatchState) => void;
}

interface Held {
  context: string;
  list?: ListKind;
  sink?: WatchSink;
  kind: string;
  namespace: string; // as the engine names it: "all" for every namespace
  holders: number;
  watchId?: string;
  state?: WatchState;
}

const CLUSTER_KINDS = new Set(['clusterroles', 'clusterrolebindings', 'gatewayclasses', 'namespaces']);

const tripleOf = (context: string, kind: string, namespace: string) => `${context}\u0000${kind}\u0000${namespace}`;
const held = new Map<string, Held>();
let transport = engineTransport;

// Tests put a stand-in here; null brings back the engine.
export function useWatchTransport(next: WatchTransport | null): void {
  transport = next ?? engineTransport;
  held.clear();
}

// The engine kind of a row in a list of several kinds: "HTTPRoute" is "httproutes".
export function watchKindOfRow(row: { kind?: string }): string {
  const kind = (row.kind ?? '').toLowerCase();
  return kind.endsWith('s') ? `${kind}es` : `${kind}s`;
}

const phaseOf = (state: string): WatchPhase =>
  state === 'refused' ? 'refused' : state === 'reconnecting' ? 'reconnecting' : 'current';

const timeOf = (text: string): number | null => {
  const at = Date.parse(text);
  return Number.isNaN(at) ? null : at;
};

// The worst state of a list's watches: refused, then reconnecting.
function listState(context: string, list: ListKind): WatchState | undefined {
  let worst: WatchState | undefined;
  const rank = (s: WatchState | undefined) =>
    !s ? -1 : s.phase === 'refused' ? 2 : s.phase === 'reconnecting' ? 1 : 0;
  for (const h of held.values()) {
    if (h.context !== context || h.list !== list) continue;
    if (rank(h.state) > rank(worst)) worst = h.state;
  }
  return worst;
}

function publishState(set: SetState, get: GetState, context: string, list: ListKind) {
  if (get().currentContext !== context) return;
  const state = listState(context, list);
  const states = { ...get().watchStates };
  if (state) states[list] = state;
  else delete states[list];
  set({ watchStates: states });
}

function find(event: { watchId?: string; context: string; kind: string; namespace: string }): Held | undefined {
  const namespace = CLUSTER_KINDS.has(event.kind) ? 'all' : event.namespace || 'all';
  const byTriple = held.get(tripleOf(event.context, event.kind, namespace));
  if (byTriple) return byTriple;
  for (const h of held.values()) {
    if (event.watchId && h.watchId === event.watchId && h.context === event.context) return h;
  }
  return undefined;
}

function recordState(set: SetState, get: GetState, h: Held, state: WatchState) {
  h.state = state;
  if (h.list) publishState(set, get, h.context, h.list);
  else h.sink?.state?.(state);
}

export function applyWatchState(set: SetState, get: GetState, event: WatchStateEvent): void {
  const h = find(event);
  if (!h || event.state === 'starting') return;
  recordState(set, get, h, { phase: phaseOf(event.state), since: timeOf(event.since), reason: event.reason ?? '' });
}

// The rows after a notification: a reset replaces the rows of its engine
// kind, other changes apply by key. Undefined when nothing is the list's.
export function changedRows<T extends SummaryRow>(
  rows: KeyedRows<T>,
  list: ListKind,
  event: Pick<ResourcesChangedEvent, 'kind' | 'reset' | 'changes'>,
): { rows: KeyedRows<T>; delta: number } {
  const keyOf = keyOfKind(list) as unknown as (row: T) => string;
  const changes: Array<RowChange<T>> = [];
  if (event.reset) {
    const fresh = new Set(event.changes.map((c) => keyOf(c.row as T)));
    const mixed = 'mixesKinds' in listKinds[list];
    for (const [key, row] of rows.entries()) {
      if (fresh.has(key)) continue;
      if (!mixed || watchKindOfRow(row as { kind?: string }) === event.kind) changes.push({ key, row: undefined });
    }
  }
  const fill = watchedRowGaps[list] as ((fresh: T, shown: T) => T) | undefined;
  for (const change of event.changes) {
    const row = change.row as T;
    const key = keyOf(row);
    const shown = fill && rows.get(key);
    changes.push({ key, row: change.type === 'DELETED' ? undefined : shown ? fill(row, shown) : row });
  }
  return rows.apply(changes);
}

export function applyResourcesChanged(set: SetState, get: GetState, event: ResourcesChangedEvent): void {
  const h = find(event);
  const state = get();
  if (!h || h.context !== state.currentContext || !Array.isArray(event.changes)) return;
  if (!h.list) {
    h.sink?.changed(event);
    return;
  }
  const list = h.list;
  const rows = state[list] as unknown as KeyedRows<SummaryRow>;
  const { rows: next, delta } = changedRows(rows, list, event);
  const fields: Record<string, unknown> = {};
  if (next !== rows) {
    fields[list] = next;
    const total = state[totalField(list)] as number;
    fields[totalField(list)] = event.reset ? next.size : Math.max(0, total + delta);
  }
  if (event.reset) {
    fields[loadingField(list)] = false;
    fields[loadedOnceField(list)] = true;
    const scope = h.namespace === 'all' ? '' : h.namespace;
    fields.listReads = { ...state.listReads, [list]: { at: Date.now(), error: null, scope } };
  }
  if (Object.keys(fields).length > 0) set(fields as Partial<ClusterState>);
}

async function subscribe(set: SetState, get: GetState, h: Held) {
  const namespace = h.namespace === 'all' ? '' : h.namespace;
  let answer: WatchSubscription;
  try {
    answer = await transport.subscribe({ contextName: h.context, kind: h.kind, namespace });
  } catch (error) {
    // No watch brings its changes: the list is left to reads.
    console.warn(`[ClusterStore] Could not watch ${h.kind}:`, error);
    if (held.get(tripleOf(h.context, h.kind, h.namespace)) !== h) return;
    recordState(set, get, h, { phase: 'unwatched', since: Date.now(), reason: messageOf(error) });
    return;
  }
  const previous = h.watchId;
  h.watchId = answer.watchId;
  // Given up meanwhile, or a newer subscription took its place.
  if (held.get(tripleOf(h.context, h.kind, h.namespace)) !== h) {
    void transport.unsubscribe(answer.watchId).catch(() => {});
    return;
  }
  if (previous && previous !== answer.watchId) void transport.unsubscribe(previous).catch(() => {});
  if (answer.state) applyWatchState(set, get, { ...answer.state, watchId: answer.watchId });
}

// One more holder of each watch; the returned function lets go of them.
function hold(
  set: SetState,
  get: GetState,
  wanted: ReadonlyArray<Pick<Held, 'context' | 'kind' | 'namespace' | 'list' | 'sink'>>,
): () => void {
  const taken: Held[] = [];
  for (const want of wanted) {
    const triple = tripleOf(want.context, want.kind, want.namespace);
    let h = held.get(triple);
    if (!h) {
      h = { ...want, holders: 0 };
      held.set(triple, h);
      void subscribe(set, get, h);
    }
    h.holders += 1;
    taken.push(h);
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    for (const h of taken) {
      h.holders -= 1;
      if (h.holders > 0) continue;
      held.delete(tripleOf(h.context, h.kind, h.namespace));
      if (h.watchId) void transport.unsubscribe(h.watchId).catch(() => {});
    }
  };
}

// Holds the watches of a list for a context and namespace param ("" for
// every namespace); the returned function lets go of them.
export function holdListWatches(
  set: SetState,
  get: GetState,
  context: string,
  list: ListKind,
  namespaceParam: string,
): () => void {
  const kinds = (listKinds[list] as { watches?: readonly string[] }).watches ?? [];
  const release = hold(
    set,
    get,
    kinds.map((kind) => {
      const clusterScoped = listKinds[list].scope === 'cluster' || CLUSTER_KINDS.has(kind);
      return { context, list, kind, namespace: clusterScoped || !namespaceParam ? 'all' : namespaceParam };
    }),
  );
  return () => {
    release();
    publishState(set, get, context, list);
  };
}

// Holds the watch of a cluster-scoped kind that backs no list; its changes
// go to `sink` while the context is current.
export function holdSinkWatch(
  set: SetState,
  get: GetState,
  context: string,
  kind: string,
  sink: WatchSink,
): () => void {
  return hold(set, get, [{ context, kind, namespace: 'all', sink }]);
}

// After an engine restart or a broken event stream: every held watch is
// asked for again, which brings its rows afresh.
export function resubscribeWatches(set: SetState, get: GetState): void {
  for (const h of held.values()) void subscribe(set, get, h);
}
