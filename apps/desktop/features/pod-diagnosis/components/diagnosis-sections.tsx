'use client';

// The parts of a pod diagnosis, in the order the assistant shows them.

import { AlertTriangle, CheckCircle2 } from 'lucide-react';
import { StatusBadge } from '@/components/ui';
import { CopyButton } from '@/features/workloads/components/copy-button';
import type { DiagnosisContainer } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { aimKubectlLine } from '@/lib/shell/kubectl';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import type { Diagnosis } from '../hooks/use-pod-diagnosis';
import {
  checkBadge,
  containerBadge,
  eventWhen,
  ownerText,
  severityBadge,
  usageTexts,
} from '../lib/diagnosis-presentation';

const heading = 'mb-2 text-[11px] font-semibold uppercase tracking-wide text-muted';
const card = 'rounded-lg border border-border bg-surface p-3';

const tint: Record<string, string> = {
  critical: 'border-rose-500/30 bg-rose-500/[0.06]',
  warning: 'border-amber-500/30 bg-amber-500/[0.06]',
  info: 'border-sky-500/30 bg-sky-500/[0.06]',
};

export function SummaryCard({ d }: { d: Diagnosis }) {
  const owner = ownerText(d);
  return (
    <section
      data-testid="pod-diagnosis-summary"
      className={cn('rounded-lg border p-3', tint[d.severity] ?? 'border-emerald-500/30 bg-emerald-500/[0.06]')}
    >
      <div className="flex items-start gap-2">
        {d.healthy ? (
          <CheckCircle2 className="mt-0.5 size-4 shrink-0 text-emerald-500" />
        ) : (
          <AlertTriangle className="mt-0.5 size-4 shrink-0 text-amber-500" />
        )}
        <div className="min-w-0">
          <h3 className="text-[13px] font-semibold text-foreground">{d.title}</h3>
          <p className="font-mono text-[11px] text-muted">{`${severityBadge(d.severity).label} · ${d.issueType}`}</p>
          <p className="mt-1.5 text-[12px] text-foreground">{d.summary}</p>
          <p className="mt-2 text-[11px] font-semibold text-muted">Root cause</p>
          <p className="text-[12px] text-foreground">{d.rootCause}</p>
          {owner ? <p className="mt-1.5 font-mono text-[11px] text-muted">{owner}</p> : null}
        </div>
      </div>
    </section>
  );
}

export function FixesSection({ d }: { d: Diagnosis }) {
  return (
    <section data-testid="pod-diagnosis-fixes">
      <h3 className={heading}>Suggested fixes</h3>
      {d.suggestedFixes.length === 0 ? (
        <p className="text-[12px] text-muted">No remediation is suggested for this pod.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {d.suggestedFixes.map((fix) => {
            const badge = severityBadge(fix.severity);
            return (
              <li key={fix.id} className={card}>
                <div className="flex items-center gap-2">
                  <span className="text-[12px] font-medium text-foreground">{fix.title}</span>
                  <StatusBadge variant={badge.variant} label={badge.label} />
                </div>
                <p className="mt-1 text-[12px] text-muted">{fix.description}</p>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function EvidenceSection({ d }: { d: Diagnosis }) {
  if (d.evidence.length === 0) return null;
  return (
    <section data-testid="pod-diagnosis-evidence">
      <h3 className={heading}>Evidence collected</h3>
      <ul className="flex flex-col gap-2">
        {d.evidence.map((item) => {
          const badge = checkBadge(item.status);
          return (
            <li key={item.id} className={card}>
              <div className="flex items-center gap-2">
                <span className="text-[12px] font-medium text-foreground">{item.label}</span>
                <StatusBadge variant={badge.variant} label={badge.label} />
              </div>
              <p className="mt-1 text-[12px] text-muted">{item.summary}</p>
              {(item.details ?? []).map((line, i) => (
                <pre key={i} className="mt-1 overflow-x-auto font-mono text-[11px] whitespace-pre-wrap text-muted">
                  {line}
                </pre>
              ))}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function Tile({ label, value }: { label: string; value: string | undefined }) {
  return (
    <div className="rounded-md border border-border-subtle bg-background px-2 py-1">
      <div className="text-[10px] text-muted">{label}</div>
      <div className="font-mono text-[11px] text-foreground">{value || '—'}</div>
    </div>
  );
}

function ContainerCard({ c }: { c: DiagnosisContainer }) {
  const badge = containerBadge(c);
  const usage = usageTexts(c);
  const probes = c.probes ?? [];
  return (
    <li data-testid="pod-diagnosis-container" className={card}>
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-mono text-[12px] font-medium text-foreground">{c.name}</span>
        <span className="truncate font-mono text-[11px] text-muted">{c.image}</span>
        <StatusBadge variant={badge.variant} label={badge.label} />
        <span className="font-mono text-[11px] text-muted">{`restarts ${c.restartCount}`}</span>
        {c.exitCode !== undefined && c.exitCode !== null ? (
          <span className="font-mono text-[11px] text-muted">{`exit ${c.exitCode}`}</span>
        ) : null}
      </div>
      {c.stateMessage ? <p className="mt-1 text-[12px] text-muted">{c.stateMessage}</p> : null}
      <div className="mt-2 grid grid-cols-2 gap-1.5 sm:grid-cols-4">
        <Tile label="CPU request" value={c.requests?.cpu} />
        <Tile label="Memory request" value={c.requests?.memory} />
        <Tile label="CPU limit" value={c.limits?.cpu} />
        <Tile label="Memory limit" value={c.limits?.memory} />
      </div>
      <p className="mt-2 font-mono text-[11px] text-muted">{`CPU ${usage.cpu} · memory ${usage.memory}`}</p>
      <p className="mt-2 text-[11px] font-semibold text-muted">Probes</p>
      {probes.length === 0 ? (
        <p className="text-[12px] text-muted">No probes configured.</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {probes.map((p) => {
            const pb = checkBadge(p.status);
            return (
              <li key={p.kind} className="flex items-center gap-2 text-[11px]">
                <span className="font-mono text-foreground">{p.kind}</span>
                <StatusBadge variant={pb.variant} label={pb.label} />
                <span className="font-mono text-muted">{p.handler || 'not configured'}</span>
                {p.message ? (
                  <span title={p.message} className="truncate text-muted">
                    {p.message}
                  </span>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      {c.logExcerpt || c.logError ? (
        <div className="mt-2">
          <p className="text-[11px] font-semibold text-muted">{c.logSource ? `${c.logSource} logs` : 'logs'}</p>
          {c.logError ? <p className="text-[11px] text-rose-600 dark:text-rose-400">{c.logError}</p> : null}
          {c.logExcerpt ? (
            <pre className="mt-1 max-h-40 overflow-auto rounded-md bg-background px-2 py-1.5 font-mono text-[11px] text-muted">
              {c.logExcerpt}
            </pre>
          ) : null}
        </div>
      ) : null}
    </li>
  );
}

export function ContainersSection({ d }: { d: Diagnosis }) {
  if (d.containers.length === 0) return null;
  return (
    <section data-testid="pod-diagnosis-containers">
      <h3 className={heading}>Container evidence</h3>
      <ul className="flex flex-col gap-2">
        {d.containers.map((c) => (
          <ContainerCard key={c.name} c={c} />
        ))}
      </ul>
    </section>
  );
}

export function EventsSection({ d }: { d: Diagnosis }) {
  return (
    <section data-testid="pod-diagnosis-events">
      <h3 className={heading}>Kubernetes events</h3>
      {d.events.length === 0 ? (
        <p className="text-[12px] text-muted">No recent pod events were returned.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {d.events.map((e, i) => (
            <li key={`${e.reason}-${i}`} className={card}>
              <div className="flex flex-wrap items-center gap-2">
                <span className="text-[12px] font-medium text-foreground">{e.reason}</span>
                <StatusBadge variant={e.type === 'Warning' ? 'warning' : 'healthy'} label={e.type} />
                <span className="font-mono text-[11px] text-muted">{eventWhen(e)}</span>
              </div>
              <p className="mt-1 text-[12px] text-muted">{e.message}</p>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function CommandsSection({ d }: { d: Diagnosis }) {
  const at = useKubectlTarget(d.contextName);
  return (
    <section data-testid="pod-diagnosis-commands">
      <h3 className={heading}>Suggested commands</h3>
      <ul className="flex flex-col gap-1.5">
        {d.suggestedCommands.map((c) => {
          const command = aimKubectlLine(at, c.command);
          return (
            <li
              key={c.label}
              className="flex items-center gap-2 rounded-md border border-border bg-surface px-2 py-1.5"
            >
              <div className="min-w-0 flex-1">
                <div className="text-[11px] text-muted">{c.label}</div>
                <code className="block truncate font-mono text-[11px] text-foreground">{command}</code>
              </div>
              <CopyButton
                text={command}
                success={`Copied: ${c.label}`}
                label={`Copy ${c.label}`}
                tooltip="Copy command"
                data-testid="pod-diagnosis-command-copy"
              />
            </li>
          );
        })}
      </ul>
    </section>
  );
}
