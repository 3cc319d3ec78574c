'use client';

// The status bar's note of the running port forwards and the contexts they
// reach; a click opens the Port Forwards tab.

import { ArrowRightLeft } from 'lucide-react';
import { useEffect } from 'react';
import { useClusterStore } from '@/stores/cluster-store';
import { useTabStore } from '@/stores/tab-store';
import { activeForwards, forwardLine, forwardsSummary } from '../lib/forward-status';

// A session can end without the user (its pod went away): read again while any runs.
const STATUS_POLL_MS = 5000;

export function PortForwardsStatus() {
  const context = useClusterStore((s) => s.currentContext);
  const sessions = useClusterStore((s) => s.portForwards);
  const active = activeForwards(sessions);
  const running = active.length > 0;

  useEffect(() => {
    if (context) void useClusterStore.getState().loadPortForwards();
  }, [context]);
  useEffect(() => {
    if (!context || !running) return;
    const timer = setInterval(() => void useClusterStore.getState().loadPortForwards(), STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [context, running]);

  if (!running) return null;
  return (
    <button
      type="button"
      data-testid="status-port-forwards"
      title={active.map(forwardLine).join('\n')}
      onClick={() => useTabStore.getState().openTab({ id: 'portforwards', title: 'Port Forwards', closable: true })}
      className="flex items-center gap-1 rounded px-1.5 font-mono hover:bg-surface-hover"
    >
      <ArrowRightLeft aria-hidden className="size-3 text-muted" />
      {forwardsSummary(active)}
    </button>
  );
}
