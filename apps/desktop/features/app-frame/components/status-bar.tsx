'use client';

import { Check, EyeOff, Folder, Server, Shield, ShieldAlert, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { toast } from 'sonner';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { permissionsTab } from '@/features/permissions/lib/use-forbidden-handoff';
import { PortForwardsStatus } from '@/features/port-forwards/components/port-forwards-status';
import { connectionTested } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import { useClusterStore } from '@/stores/cluster-store';
import { notCurrentText } from '@/stores/cluster/currency';
import { accessLevelOf, accessTexts } from '@/stores/cluster/access-level';
import { unreadPart, unreadText } from '@/lib/errors/unread';
import { useTabStore } from '@/stores/tab-store';
import { showOnOverview, WARNING_EVENTS_CARD } from '../lib/navigate';
import { connectionLabel, latencyText, latencyTone, toneDot, toneText } from '../lib/status-texts';

const ENGINE_BADGE = 'C++20 engine · 0.1';

function ConnectionButton() {
  const status = useClusterStore((s) => s.connectionStatus);
  const latencyMs = useClusterStore((s) => s.latencyMs);
  const context = useClusterStore((s) => s.currentContext);
  const notCurrent = useClusterStore((s) => notCurrentText(s.reach, s.streamLoss, undefined));
  const hasCluster = useClusterStore((s) => s.currentContext !== '' || s.availableContexts.length > 0);
  const [testing, setTesting] = useState(false);
  const { label, tone, pulse } = connectionLabel(status, hasCluster);
  const latency = latencyText(latencyMs, status);
  const test = async () => {
    if (!context || testing) return;
    setTesting(true);
    try {
      showTold(connectionTested(await useClusterStore.getState().diagnoseContext(context)));
    } finally {
      setTesting(false);
    }
  };
  return (
    <button
      type="button"
      data-testid="status-connection"
      title={
        hasCluster
          ? `Status: ${label}${latency ? ` • Latency: ${latency}` : ''} • Click to test ping${notCurrent ? ` • ${notCurrent}` : ''}`
          : 'Status: No cluster • No kubeconfig context is configured yet'
      }
      disabled={testing}
      onClick={() => void test()}
      className="flex items-center gap-1.5 rounded px-1.5 hover:bg-surface-hover disabled:opacity-60"
    >
      <span className="relative flex size-2">
        {pulse ? (
          <span className={cn('absolute inline-flex size-full animate-ping rounded-full opacity-60', toneDot[tone])} />
        ) : null}
        <span className={cn('relative inline-flex size-2 rounded-full', toneDot[tone])} />
      </span>
      <span className={toneText[tone]}>{label}</span>
      {hasCluster && latency ? <span className={toneText[latencyTone(latencyMs)]}>({latency})</span> : null}
    </button>
  );
}

function WarningsButton() {
  const count = useClusterStore((s) => s.clusterOverview?.warningEvents?.length ?? 0);
  const unread = useClusterStore((s) => unreadPart(s.clusterOverview?.unread, 'events'));
  // Events the identity cannot read are not "0 issues".
  if (unread) {
    const text = unreadText(unread);
    const line = `${text.title}: ${text.reason}. ${text.message}`;
    return (
      <button
        type="button"
        data-testid="status-issues"
        title={`Cannot See Events — ${line}`}
        onClick={() => toast.warning(`Cannot See Events — ${line}`)}
        className="flex items-center gap-1 rounded px-1.5 text-amber-700 hover:bg-surface-hover dark:text-amber-500"
      >
        <EyeOff className="size-3" /> Events not readable
      </button>
    );
  }
  if (count > 0) {
    return (
      <button
        type="button"
        data-testid="status-issues"
        title={`${count} Active Warning Events • Click to review in Overview`}
        onClick={() => showOnOverview(WARNING_EVENTS_CARD, 'center')}
        className="flex items-center gap-1 rounded px-1.5 text-amber-700 hover:bg-surface-hover dark:text-amber-500"
      >
        <TriangleAlert className="size-3" /> {count} active
      </button>
    );
  }
  return (
    <button
      type="button"
      data-testid="status-issues"
      title="0 active warnings — Cluster healthy"
      onClick={() => toast.info('All cluster workloads healthy — 0 active warnings')}
      className="rounded px-1.5 text-muted hover:bg-surface-hover"
    >
      0 issues
    </button>
  );
}

// The status line along the bottom of the window.
export function StatusBar() {
  const context = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const level = accessLevelOf(useClusterStore((s) => s.diagnosticResult?.stages.rbac));
  const access = accessTexts[level];
  const serverVersion = useClusterStore((s) => s.serverVersion);
  const openKubeconfigModal = useClusterStore((s) => s.openKubeconfigModal);
  const { copied, copy } = useCopy('Cluster details copied');
  return (
    <footer
      data-testid="status-bar"
      className="no-scrollbar flex h-7 shrink-0 items-center gap-3 overflow-x-auto whitespace-nowrap border-t border-border bg-surface px-2 text-[11px]"
    >
      <div className="flex items-center gap-2">
        <ConnectionButton />
        <button
          type="button"
          data-testid="status-context"
          title={`Active Context: ${context || 'None'} • Click to switch cluster`}
          onClick={() => openKubeconfigModal('browse')}
          className="flex items-center gap-1 rounded px-1.5 font-mono hover:bg-surface-hover"
        >
          <Server className="size-3 text-muted" /> {context || 'No context'}
        </button>
        {context ? (
          <span
            data-testid="status-namespace"
            title={`Active Namespace Scope: ${namespace}`}
            className="flex items-center gap-1 font-mono"
          >
            <Folder className="size-3 text-muted" />
            <span className="text-muted">ns:</span> {namespace}
          </span>
        ) : null}
        <PortForwardsStatus />
      </div>
      <div className="ml-auto flex items-center gap-2">
        <span className="hidden rounded border border-border px-1.5 text-muted md:inline">{ENGINE_BADGE}</span>
        {/* With no cluster there is no access to name and no warning to count. */}
        {context ? (
          <Tooltip content={`${access.title} • Click to open the Permissions Checker`} side="top">
            <button
              type="button"
              data-testid="status-access"
              onClick={() => useTabStore.getState().openTab(permissionsTab)}
              className="hidden items-center gap-1 rounded px-1.5 hover:bg-surface-hover sm:flex"
            >
              {level === 'cluster-admin' ? (
                <Shield aria-hidden className="size-3 text-emerald-500" />
              ) : (
                <ShieldAlert aria-hidden className="size-3 text-amber-500" />
              )}{' '}
              {access.label}
            </button>
          </Tooltip>
        ) : null}
        <button
          type="button"
          data-testid="status-server-version"
          title="Kubernetes server version • Click to copy to clipboard"
          onClick={() => void copy(`Kubernetes ${serverVersion} (${context})`)}
          className="flex items-center gap-1 rounded px-1.5 font-mono hover:bg-surface-hover"
        >
          {copied ? <Check className="size-3 text-emerald-500" /> : null}
          {serverVersion}
        </button>
        {context ? <WarningsButton /> : null}
      </div>
    </footer>
  );
}
