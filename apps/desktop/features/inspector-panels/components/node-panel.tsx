import { ArrowRight, Box, Cpu, Gauge, Server } from 'lucide-react';
import { Tooltip } from '@/components/ui';
import type { PodSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import {
  allocatedText,
  NODE_PODS_SHOWN,
  nodeRoles,
  percentOf,
  podCapacity,
  podCidrText,
  podDensity,
} from '../lib/node-rules';
import { num, str, type Row } from '../lib/row-fields';
import { Section, SectionHeading } from './section-heading';
import { PropertyRow } from './tile';
import { percentClass, UsageBar } from './usage-bar';

// What the panel hands to the inspector to show one of the node's pods.
export interface InspectPodRequest {
  kind: 'Pod';
  name: string;
  namespace: string;
  status: string;
  data: PodSummary;
}

export interface NodePanelProps {
  // The node summary of the cluster overview.
  node: Record<string, unknown> & { name: string };
  nodePods: PodSummary[];
  onFilterPodsForNode: (nodeName: string) => void;
  onOpenInspector: (resource: InspectPodRequest) => void;
  onViewAllPods: () => void;
}

function Meter({ label, value, of, percent }: { label: string; value: string; of?: string; percent: number }) {
  return (
    <div data-testid="node-meter">
      <div className="flex items-baseline gap-1.5 text-[12px]">
        <span className="text-muted">{label}</span>
        <span className="ml-auto font-mono">{value}</span>
        {of && <span className="font-mono text-muted">{of}</span>}
        <span data-testid="meter-percent" className={cn('font-mono font-semibold', percentClass(percent))}>
          ({percent}%)
        </span>
      </div>
      <UsageBar percent={percent} label={label} />
    </div>
  );
}

function NodeFacts({ row }: { row: Row }) {
  return (
    <Section testId="node-facts">
      <SectionHeading icon={Server}>Node Spec &amp; Status</SectionHeading>
      <div className="flex items-baseline justify-between gap-3 border-b border-border-subtle py-1 text-[12px]">
        <span className="text-muted">Role</span>
        <span className="flex flex-wrap justify-end gap-1">
          {nodeRoles(row).map((r) => (
            <span key={r} data-testid="node-role" className="rounded border border-border px-1.5 font-mono text-[10px]">
              {r}
            </span>
          ))}
        </span>
      </div>
      <PropertyRow label="Kubelet Version" value={str(row, 'version') || '-'} />
      <PropertyRow label="Internal IP" value={str(row, 'internalIP') || '-'} />
      <PropertyRow label="Pod CIDR" value={podCidrText(row) || '-'} />
      <PropertyRow label="Architecture" value={str(row, 'architecture') || '-'} />
    </Section>
  );
}

function Telemetry({ row }: { row: Row }) {
  const cpu = str(row, 'cpuUsage');
  const memory = str(row, 'memoryUsage');
  if (!cpu && !memory) return null;
  return (
    <Section testId="node-telemetry">
      <SectionHeading
        icon={Gauge}
        aside={<span className="rounded border border-border px-1.5 font-mono text-[10px]">kubectl top node</span>}
      >
        Live Node Telemetry
      </SectionHeading>
      <div className="space-y-2.5">
        <Meter label="CPU Live Usage" value={cpu || '-'} percent={percentOf(row, 'cpuUsagePercent')} />
        <Meter label="Memory Live Usage" value={memory || '-'} percent={percentOf(row, 'memoryUsagePercent')} />
      </div>
    </Section>
  );
}

function Allocations({ row }: { row: Row }) {
  return (
    <Section testId="node-allocations">
      <SectionHeading icon={Cpu}>Scheduled Pod Allocations (Requests)</SectionHeading>
      <div className="space-y-2.5">
        <Meter
          label="CPU Requested"
          value={allocatedText(str(row, 'cpuAllocated'))}
          of={`/ ${str(row, 'cpuCapacity')}`}
          percent={percentOf(row, 'cpuPercent')}
        />
        <Meter
          label="Memory Reserved"
          value={allocatedText(str(row, 'memoryAllocated'))}
          of={`/ ${str(row, 'memoryCapacity')}`}
          percent={percentOf(row, 'memoryPercent')}
        />
        <Meter
          label="Pod Density"
          value={String(num(row, 'activePods'))}
          of={`/ ${podCapacity(row)}`}
          percent={podDensity(row)}
        />
      </div>
    </Section>
  );
}

function podTone(status: string) {
  return status === 'Running' || status === 'Ready'
    ? 'border-emerald-500/30 text-emerald-600 dark:text-emerald-400'
    : 'border-amber-500/30 text-amber-600 dark:text-amber-400';
}

export function NodePanel({ node, nodePods, onFilterPodsForNode, onOpenInspector, onViewAllPods }: NodePanelProps) {
  const row = node as Row;
  const active = num(row, 'activePods');
  const count = nodePods.length > 0 ? nodePods.length : active;
  return (
    <div data-testid="node-panel" className="space-y-3">
      <NodeFacts row={row} />
      <Telemetry row={row} />
      <Allocations row={row} />
      <Section testId="node-pods">
        <SectionHeading icon={Box} aside={<span className="font-mono">{count} pods</span>}>
          Pods Scheduled on this Node
        </SectionHeading>
        <button
          type="button"
          onClick={() => onFilterPodsForNode(node.name)}
          className="mb-2 inline-flex w-full items-center justify-center gap-1.5 rounded-md border border-accent/40 bg-accent/10 px-3 py-1.5 text-[12px] font-medium text-accent hover:bg-accent/15"
        >
          Filter &amp; View Pods on {node.name}
          <ArrowRight className="size-3.5" aria-hidden />
        </button>
        {nodePods.length > 0 ? (
          <>
            <div className="mb-1 text-[11px] text-muted">
              Pods on node ({Math.min(count, NODE_PODS_SHOWN)} of {count}):
            </div>
            <ul className="space-y-1">
              {nodePods.slice(0, NODE_PODS_SHOWN).map((p) => (
                <li key={`${p.namespace}/${p.name}`}>
                  <Tooltip content="Click to inspect this pod">
                    <button
                      type="button"
                      data-testid="node-pod"
                      onClick={() =>
                        onOpenInspector({
                          kind: 'Pod',
                          name: p.name,
                          namespace: p.namespace,
                          status: p.status,
                          data: p,
                        })
                      }
                      className="flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-[12px] hover:bg-surface-hover"
                    >
                      <span className="min-w-0 truncate font-mono">{p.name}</span>
                      <span className="text-[11px] text-muted">{p.namespace}</span>
                      <span className={cn('ml-auto rounded border px-1.5 text-[10px]', podTone(p.status))}>
                        {p.status}
                      </span>
                    </button>
                  </Tooltip>
                </li>
              ))}
            </ul>
          </>
        ) : (
          <p className="text-[12px] text-muted">
            {active} active pods scheduled on this host. Click above to view and filter.
          </p>
        )}
      </Section>
      <button
        type="button"
        onClick={onViewAllPods}
        className="inline-flex w-full items-center justify-center gap-1.5 rounded-md border border-border px-3 py-1.5 text-[12px] hover:bg-surface-hover"
      >
        <Box className="size-3.5" aria-hidden /> View All Pods (Cluster-Wide)
      </button>
    </div>
  );
}
