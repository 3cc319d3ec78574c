'use client';

import { useEffect, useState } from 'react';
import type { PodEventItem } from '@/lib/engine-api';
import type { CallError } from '@/lib/ipc/ipc-error';
import { useClusterStore } from '@/stores/cluster-store';

// A pod's events, read each time the Events tab is shown and again when the
// pod changes while it is. They stay after the tab is left (its count badge
// shows them) until the next read replaces them, and only for the pod (and
// context) they were read for: another pod's count is never shown. A read
// that failed says why instead (a refusal is no empty list).
export function usePodEvents(name: string, namespace: string, active: boolean) {
  const context = useClusterStore((s) => s.currentContext);
  const object = `${context}\u0000${namespace}\u0000${name}`;
  const [read, setRead] = useState<{ object: string; events: PodEventItem[]; error: CallError | null }>({
    object: '',
    events: [],
    error: null,
  });
  const [loading, setLoading] = useState(false);
  const key = active ? object : null;
  const [asked, setAsked] = useState<string | null>(null);
  if (asked !== key) {
    setAsked(key);
    if (key !== null) setLoading(true);
  }

  useEffect(() => {
    if (key === null) return;
    let stale = false;
    useClusterStore
      .getState()
      .getPodEvents(name, namespace, context)
      .then(
        (found) => ({ events: found, error: null }),
        (error: CallError) => ({ events: [], error }),
      )
      .then((answer) => {
        if (stale) return;
        setRead({ object: key, ...answer });
        setLoading(false);
      });
    return () => {
      stale = true;
    };
  }, [key, name, namespace, context]);
  const mine = read.object === object;
  return { events: mine ? read.events : [], error: mine ? read.error : null, loading };
}
