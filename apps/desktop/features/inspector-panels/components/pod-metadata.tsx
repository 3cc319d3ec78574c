import { AlertTriangle, Info } from 'lucide-react';
import { Tooltip } from '@/components/ui';
import { AgeText } from '@/components/ui/age-text';
import { CopyButton } from '@/features/workloads';
import type { PodSummary } from '@/lib/engine-api';
import { localDateTime } from '../lib/format';
import { ipFamily, splitController } from '../lib/pod-rules';
import { str, type Row } from '../lib/row-fields';
import { Section, SectionHeading } from './section-heading';

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="min-w-0">
      <div className="text-[10px] uppercase tracking-wide text-muted">{label}</div>
      <div className="flex min-w-0 items-center gap-1.5 font-mono text-[12px]">{children}</div>
    </div>
  );
}

function ReadyTiles({ ready, cpu, memory }: { ready: string; cpu: string; memory: string }) {
  return (
    <div className="mt-3 grid grid-cols-3 gap-2">
      {(
        [
          ['Ready', ready],
          ['CPU', cpu],
          ['Memory', memory],
        ] as const
      ).map(([label, value]) => (
        <div key={label} className="rounded-md border border-border-subtle bg-surface-elevated px-2.5 py-1.5">
          <div className="text-[10px] uppercase tracking-wide text-muted">{label}</div>
          <div className="font-mono text-[13px] font-semibold">{value || '-'}</div>
        </div>
      ))}
    </div>
  );
}

export function PodMetadata({ pod, podNodeCIDR }: { pod: PodSummary; podNodeCIDR?: string }) {
  const row = pod as Row;
  const ip = str(row, 'ip');
  const qos = str(row, 'qosClass');
  const controller = str(row, 'controlledBy');
  const cpu = str(row, 'cpu');
  const memory = str(row, 'memory');
  const owner = controller ? splitController(controller) : undefined;
  const restarts = typeof pod.restarts === 'number' ? pod.restarts : 0;
  return (
    <Section testId="pod-metadata">
      <SectionHeading icon={Info} aside={localDateTime(str(row, 'creationTimestamp'))}>
        Resource Metadata
      </SectionHeading>
      <div className="grid grid-cols-2 gap-x-4 gap-y-2.5">
        <Field label="Node">
          <span className="truncate">{pod.nodeName || 'Pending placement'}</span>
          {pod.nodeName && (
            <CopyButton text={pod.nodeName} success={`Node name copied: ${pod.nodeName}`} label="Copy Node Name" />
          )}
        </Field>
        <Field label="Pod IP">
          <span>{ip || '-'}</span>
          {ip && ip !== '-' && <CopyButton text={ip} success={`Pod IP copied: ${ip}`} label="Copy Pod IP" />}
        </Field>
        <Field label="IP Family">{ipFamily(ip)}</Field>
        {podNodeCIDR && <Field label="Node Pod CIDR">{podNodeCIDR}</Field>}
        <Field label="Restarts">
          {restarts > 0 ? (
            <span className="inline-flex items-center gap-1 text-amber-700 dark:text-amber-400">
              <AlertTriangle className="size-3" aria-hidden /> {restarts} restarts
            </span>
          ) : (
            '0'
          )}
        </Field>
        <Field label="Created / Age">
          {pod.age || pod.creationTimestamp ? (
            <>
              <AgeText since={pod.creationTimestamp} fallback={pod.age} /> ago
            </>
          ) : (
            '-'
          )}
        </Field>
        {qos && (
          <Field label="QoS Class">
            <span className="rounded border border-border px-1.5 text-[10px]">{qos}</span>
          </Field>
        )}
        {owner && (
          <Field label="Controlled By">
            <Tooltip content={controller}>
              <span className="flex min-w-0 items-center gap-1.5">
                {owner.kind && (
                  <span data-testid="controller-kind" className="rounded border border-border px-1.5 text-[10px]">
                    {owner.kind}
                  </span>
                )}
                <span className="truncate">{owner.name}</span>
              </span>
            </Tooltip>
            <CopyButton text={controller} success="Controller copied to clipboard" label="Copy Controller" />
          </Field>
        )}
      </div>
      {(pod.ready || cpu || memory) && <ReadyTiles ready={pod.ready} cpu={cpu} memory={memory} />}
    </Section>
  );
}
