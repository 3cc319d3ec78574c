'use client';

import { AlertOctagon, AlertTriangle, ArrowRight, Bell, CheckCircle2, RefreshCw, Stethoscope, X } from 'lucide-react';
import { useCallback, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useDismiss } from '@/components/ui/hooks/use-dismiss';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/cn';
import { telemetryUpdated } from '@/lib/outcome/told-outcome';
import { showTold } from '@/lib/outcome/show-told';
import { useClusterStore } from '@/stores/cluster-store';
import { alertSummary, type ClusterAlert, clusterAlerts } from '../lib/cluster-alerts';
import { NODES_SECTION, openPods, OVERVIEW_TOP, showOnOverview, WARNING_EVENTS_CARD } from '../lib/navigate';

const pillTone = {
  rose: 'bg-rose-500/15 text-rose-500',
  amber: 'bg-amber-500/15 text-amber-500',
  emerald: 'bg-emerald-500/15 text-emerald-500',
} as const;

function runAlert(alert: ClusterAlert) {
  switch (alert.action) {
    case 'show-nodes':
      showOnOverview(NODES_SECTION);
      return;
    case 'show-warnings':
      showOnOverview(WARNING_EVENTS_CARD);
      return;
    case 'open-pods-toast':
      openPods();
      toast.info('Navigated to Pods browser to triage workloads');
      return;
    case 'open-pods-quiet':
      openPods();
      return;
    case 'show-overview':
      showOnOverview(OVERVIEW_TOP);
  }
}

// Reloads the overview and the pods; success only when both really loaded.
export async function refreshTelemetry() {
  const store = useClusterStore.getState();
  toast.info('Refreshing cluster telemetry...');
  const [overview, pods] = await Promise.all([
    store.loadClusterOverview(store.currentContext, store.currentNamespace),
    store.loadPods(store.currentNamespace || 'all'),
  ]);
  const after = useClusterStore.getState();
  showTold(telemetryUpdated({ overview: { overview, error: after.overviewError }, pods, reach: after.reach }));
}

// The bell in the top bar and its panel of cluster alerts.
export function NotificationsMenu() {
  const overview = useClusterStore((s) => s.clusterOverview);
  const status = useClusterStore((s) => s.connectionStatus);
  const context = useClusterStore((s) => s.currentContext);
  const alerts = useMemo(() => clusterAlerts(overview, status), [overview, status]);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(root, open, close);

  const critical = alerts.some((a) => a.severity === 'critical');
  const summary = alertSummary(alerts);
  const diagnose = async () => {
    toast.info('Running cluster diagnostics...');
    close();
    await useClusterStore.getState().diagnoseContext();
  };

  return (
    <div ref={root} className="relative">
      <Tooltip
        content={
          alerts.length > 0 ? `${alerts.length} active cluster alerts` : 'Cluster Notifications (All systems normal)'
        }
        side="bottom"
        disabled={open}
      >
        <button
          type="button"
          data-testid="notifications-bell"
          // The count shown on the bell stays in the name outside parentheses,
          // which a name-contains-label check drops.
          aria-label={`Cluster Notifications, ${alerts.length} active alerts`}
          aria-expanded={open}
          aria-haspopup="dialog"
          onClick={() => setOpen((o) => !o)}
          className="relative flex size-9 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground"
        >
          <Bell className="size-4" />
          {alerts.length > 0 ? (
            <span
              data-testid="notifications-count"
              className={cn(
                'absolute -right-0.5 -top-0.5 min-w-4 rounded-full px-1 text-[10px] font-semibold leading-4 text-white',
                critical ? 'bg-rose-500' : 'bg-amber-500',
              )}
            >
              {alerts.length}
            </span>
          ) : null}
        </button>
      </Tooltip>
      {open ? (
        <div
          role="dialog"
          aria-label="Cluster Notifications"
          className="popover-in absolute right-0 top-full z-50 mt-2 w-[380px] max-w-[calc(100vw-2rem)] rounded-lg border border-border bg-surface-elevated shadow-2xl"
        >
          <div className="flex items-center gap-2 border-b border-border px-3 py-2.5">
            <h2 className="flex-1 text-[13px] font-semibold">Cluster Notifications</h2>
            <span className={cn('rounded-full px-2 py-0.5 text-[11px] font-medium', pillTone[summary.tone])}>
              {summary.text}
            </span>
            <button
              type="button"
              title="Close (Esc)"
              aria-label="Close (Esc)"
              onClick={close}
              className="rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground"
            >
              <X className="size-3.5" />
            </button>
          </div>
          <div className="max-h-[320px] overflow-y-auto p-2">
            {alerts.length === 0 ? (
              <div className="flex flex-col items-center gap-1 px-4 py-6 text-center">
                <CheckCircle2 className="size-6 text-emerald-500" />
                <p className="text-[13px] font-medium">All Systems Healthy</p>
                <p className="text-[12px] text-muted">
                  No unready workloads, failing pods, or warning events detected in the cluster.
                </p>
              </div>
            ) : (
              alerts.map((alert) => (
                <button
                  key={alert.id}
                  type="button"
                  data-testid={`cluster-alert-${alert.id}`}
                  onClick={() => {
                    close();
                    runAlert(alert);
                  }}
                  className="flex w-full gap-2.5 rounded-md p-2 text-left hover:bg-surface-hover"
                >
                  {alert.severity === 'critical' ? (
                    <AlertOctagon className="mt-0.5 size-4 shrink-0 text-rose-500" />
                  ) : (
                    <AlertTriangle className="mt-0.5 size-4 shrink-0 text-amber-500" />
                  )}
                  <span className="min-w-0 flex-1">
                    <span className="flex items-center gap-2">
                      <span className="text-[13px] font-medium">{alert.title}</span>
                      <span
                        className={cn(
                          'rounded px-1.5 text-[10px] font-medium',
                          alert.severity === 'critical' ? pillTone.rose : pillTone.amber,
                        )}
                      >
                        {alert.badge}
                      </span>
                    </span>
                    <span className="line-clamp-2 text-[12px] text-muted">{alert.reason}</span>
                    <span className="mt-1 flex items-center gap-1 text-[11px] font-medium text-accent">
                      {alert.actionLabel} <ArrowRight className="size-3" />
                    </span>
                  </span>
                </button>
              ))
            )}
          </div>
          <div className="flex items-center gap-2 border-t border-border px-3 py-2 text-[11px]">
            <span className="min-w-0 flex-1 truncate font-mono text-muted" title={context ? undefined : 'No context'}>
              {context || 'kubernetes'}
            </span>
            <button
              type="button"
              title="Run cluster diagnostics"
              onClick={() => void diagnose()}
              className="flex items-center gap-1 rounded px-2 py-1 hover:bg-surface-hover"
            >
              <Stethoscope className="size-3.5" /> Diagnostics
            </button>
            <Tooltip content="Refresh telemetry">
              <button
                type="button"
                aria-label="Refresh telemetry"
                onClick={() => void refreshTelemetry()}
                className="rounded p-1 hover:bg-surface-hover"
              >
                <RefreshCw className="size-3.5" />
              </button>
            </Tooltip>
          </div>
        </div>
      ) : null}
    </div>
  );
}
