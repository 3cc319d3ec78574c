'use client';

import { useEffect, useState } from 'react';
import type { PodEventItem } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';

// A pod's events, read each time the Events tab is shown and again when the
// pod changes while it is. They stay after the tab is left (its count badge
// shows them) until the next read replaces them.
export function usePodEvents(name: string, namespace: string, active: boolean) {
  const [events, setEvents] = useState<PodEventItem[]>([]);
  const [loading, setLoading] = useState(false);
  const key = active ? `${namespace}\u0000${name}` : null;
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
      .getPodEvents(name, namespace)
      .catch((): PodEventItem[] => [])
      .then((found) => {
        if (stale) return;
        setEvents(found);
        setLoading(false);
      });
    return () => {
      stale = true;
    };
  }, [key, name, namespace]);
  return { events, loading };
}
