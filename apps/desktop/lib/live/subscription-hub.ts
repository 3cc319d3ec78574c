// The one place the interface subscribes to engine notifications. Changes
// made while the engine restarts or while the event stream is down are never
// announced again, so after "engine:restarted" or a reconnect of the event
// stream the hub subscribes anew and asks its owner to refetch.

import type { EventHandler, Unsubscribe } from '@/lib/ipc';

export const ENGINE_RESTARTED = 'engine:restarted';

export interface HubTransport {
  subscribe(event: string, handler: EventHandler): Promise<Unsubscribe>;
  // Called when the event stream opens again after it broke (browser mode).
  onStreamReconnect(listener: () => void): Unsubscribe;
}

export interface HubOptions {
  // Notification handlers, subscribed in this order.
  handlers: ReadonlyArray<readonly [event: string, handler: EventHandler]>;
  // Runs first on "engine:restarted", before the refetch.
  onEngineRestarted?: () => void;
  // Refetches what the notifications would have changed.
  onResync: () => void;
}

export async function openSubscriptionHub(transport: HubTransport, options: HubOptions): Promise<() => void> {
  let closed = false;
  let unsubscribes: Unsubscribe[] = [];
  // Resubscriptions in flight run one after another.
  let resubscribing: Promise<void> = Promise.resolve();

  const subscribeAll = async () => {
    const events: Array<readonly [string, EventHandler]> = [
      ...options.handlers,
      [ENGINE_RESTARTED, () => resync(true)],
    ];
    // One after another: the first opens the event stream (one handshake)
    // and the others join it.
    const fresh: Unsubscribe[] = [];
    for (const [event, handler] of events) fresh.push(await transport.subscribe(event, handler));
    if (closed) fresh.forEach((unsubscribe) => unsubscribe());
    else unsubscribes = fresh;
  };

  const dropAll = () => {
    const old = unsubscribes;
    unsubscribes = [];
    old.forEach((unsubscribe) => unsubscribe());
  };

  function resync(engineRestarted: boolean) {
    if (closed) return;
    if (engineRestarted) options.onEngineRestarted?.();
    resubscribing = resubscribing.then(async () => {
      if (closed) return;
      dropAll();
      await subscribeAll();
      // Refetch once listening again, so no change falls between the two.
      if (!closed) options.onResync();
    });
  }

  await subscribeAll();
  const stopReconnects = transport.onStreamReconnect(() => resync(false));

  return () => {
    closed = true;
    stopReconnects();
    dropAll();
  };
}
