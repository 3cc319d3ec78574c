'use client';

import { useEffect, useState } from 'react';
import type { PodEventItem } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';

// A pod's events, read each time the Events tab is shown and again when the
// pod changes while it is. They stay after the tab is left (its count badge
// shows them) until the next read replaces them, and only for the pod (and
// context) they were read for: another pod's count is never shown.
export function usePodEvents(name: string, namespace: string, active: boolean) {
  const context = useClusterStore((s) => s.currentContext);
  const object = `${context}\u0000${namespace}\u0000${name}`;
  const [read, setRead] = useState<{ object: string; events: PodEventItem[] }>({ object: '', events: [] });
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
      .catch((): PodEventItem[] => [])
      .then((found) => {
        if (stale) return;
        setRead({ object: key, events: found });
        setLoading(false);
      });
    return () => {
      stale = true;
    };
  }, [key, name, namespace, context]);
  return { events: read.object === object ? read.events : [], loading };
}
