'use client';

import { ArrowRight, Check, Copy, LayoutGrid, Server, Table2 } from 'lucide-react';
import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { toast } from 'sonner';
import { SpotlightCard } from '@/components/ui/spotlight-card';
import { NODES_SECTION } from '@/features/app-frame/lib/navigate';
import type { OverviewNode, UnreadPart } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { unreadText } from '@/lib/errors/unread';
import { nodeFigures, type NodeHistory, type NodeSample, requestedText } from '../lib/node-history';
import { namespacePodsOf } from '../lib/overview-rules';
import { NodeChart } from './node-chart';

export type NodesLayout = 'grid' | 'table';

export interface NodesSectionProps {
  nodes: readonly OverviewNode[];
  readyNodes: number;
  selectedNode: string | null;
  layout: NodesLayout;
  onLayout: (layout: NodesLayout) => void;
  live: boolean;
  scoped: boolean;
  namespace: string;
  hostingNodes: number;
  podCounts: ReadonlyMap<string, number>;
  // Why the nodes could not be read, when they could not.
  unread?: UnreadPart;
  // In one namespace, why the pods of every namespace could not be read:
  // the nodes' figures are then the namespace's only.
  nodePodsUnread?: UnreadPart;
  history: NodeHistory;
  onInspect: (node: OverviewNode) => void;
  onFilterPods: (node: string) => void;
}

const noSamples: readonly NodeSample[] = [];
const capacityOf = (node: OverviewNode) => (node.podCapacity ? node.podCapacity : 110);
const rolesOf = (node: OverviewNode) => (node.roles?.length ? node.roles.join(', ') : 'worker');
const pods = (n: number) => `${n} pod${n === 1 ? '' : 's'}`;

function StatusPill({ status }: { status: string }) {
  return (
    <span
      className={cn(
        'rounded-full px-2 py-0.5 text-[10px] font-medium',
        status === 'Ready'
          ? 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-500'
          : 'bg-rose-500/15 text-rose-700 dark:text-rose-500',
      )}
    >
      {status}
    </span>
  );
}

const activate = (run: () => void) => (event: KeyboardEvent) => {
  if (event.target !== event.currentTarget) return;
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    run();
  }
};

function CopyIp({ ip }: { ip: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <button
      type="button"
      title="Copy IP address"
      onClick={async (event) => {
        event.stopPropagation();
        try {
          await navigator.clipboard.writeText(ip);
        } catch {
          toast.error('Could not copy to the clipboard');
          return;
        }
        toast.success(`Copied Node IP: ${ip}`);
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), 1_500);
      }}
      className="rounded p-0.5 text-muted hover:text-foreground"
    >
      {copied ? <Check className="size-3 text-emerald-700 dark:text-emerald-500" /> : <Copy className="size-3" />}
    </button>
  );
}

interface NodeCardProps {
  node: OverviewNode;
  samples: readonly NodeSample[];
  selected: boolean;
  live: boolean;
  scoped: boolean;
  namespace: string;
  scopedCount: number;
  // Why the node's own pod figures are not known, when they are not.
  ownUnread?: string | undefined;
  onInspect: (node: OverviewNode) => void;
  onFilterPods: (node: string) => void;
}

// Memoised: a pod change or another node's sample leaves this card alone.
const NodeCard = memo(function NodeCard(props: NodeCardProps) {
  const { node } = props;
  const f = nodeFigures(node, props.live);
  const capacity = capacityOf(node);
  const active = node.activePods ?? 0;
  const free = Math.max(0, capacity - active);
  const scopedCount = props.scopedCount;
  const clamp = (n: number) => Math.max(0, Math.min(100, Math.round(n)));
  const cidr = node.podCIDR as string | undefined;
  return (
    // A click anywhere on the card inspects the node; from the keyboard its
    // name does, since the card holds controls of its own.
    <SpotlightCard
      role="group"
      isSelected={props.selected}
      data-testid="node-card"
      aria-label={`Node ${node.name}`}
      onClick={() => props.onInspect(node)}
      className="flex cursor-pointer flex-col gap-3 p-4"
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <button
              type="button"
              aria-label={`${node.name}, status ${node.status}, CPU ${f.cpu} percent, memory ${f.ram} percent: inspect`}
              className="truncate text-left text-[13px] font-semibold hover:underline"
            >
              {node.name}
            </button>
            <span className="rounded bg-surface-active px-1.5 text-[10px] text-muted">{rolesOf(node)}</span>
          </div>
          <div className="mt-0.5 flex items-center gap-1 font-mono text-[10px] text-muted">
            {node.internalIP}
            {node.internalIP ? <CopyIp ip={node.internalIP} /> : null}
            {cidr ? <span className="ml-2">podCIDR: {cidr}</span> : null}
          </div>
        </div>
        <StatusPill status={node.status} />
      </div>
      <div className="grid grid-cols-3 gap-2 text-[11px]">
        <div>
          <div className="text-muted">CPU</div>
          <div className="text-[15px] font-semibold">
            {clamp(f.cpu)}
            <span className="text-[11px] text-muted">%</span>
          </div>
          <div className="font-mono text-[10px] text-muted">{f.cpuText}</div>
        </div>
        <div>
          <div className="text-muted">RAM</div>
          <div className="text-[15px] font-semibold">
            {clamp(f.ram)}
            <span className="text-[11px] text-muted">%</span>
          </div>
          <div className="font-mono text-[10px] text-muted">{f.ramText}</div>
        </div>
        <div>
          <div className="text-muted">{props.scoped ? `Pods (${props.namespace})` : 'Pods'}</div>
          {props.scoped ? (
            <>
              <div className="text-[15px] font-semibold">
                <span className={cn(scopedCount > 0 && 'text-accent')}>{scopedCount}</span>
                {props.ownUnread ? null : <span className="text-[11px] text-muted"> / {active}</span>}
              </div>
              <div className="text-[10px] text-muted">
                {props.ownUnread ? 'node total not readable' : `${active} total on node`}
              </div>
            </>
          ) : (
            <>
              <div className="text-[15px] font-semibold">
                {active}
                <span className="text-[11px] text-muted">/{capacity}</span>
              </div>
              <div className="text-[10px] text-muted">{free} free</div>
            </>
          )}
        </div>
      </div>
      {props.ownUnread ? (
        <div data-testid="node-card-own-unread" className="text-[10px] text-amber-700 dark:text-amber-400">
          Requests of {props.namespace} only: {props.ownUnread}
        </div>
      ) : null}
      <NodeChart name={node.name} samples={props.samples} />
      <div className="flex items-center justify-between border-t border-border pt-2 text-[11px]">
        <button
          type="button"
          title={`Filter Pods list to ${node.name}${props.scoped ? ` (${props.namespace})` : ''}`}
          onClick={(event) => {
            event.stopPropagation();
            props.onFilterPods(node.name);
          }}
          className="rounded px-1 text-muted hover:text-foreground"
        >
          {props.scoped ? (
            <span className={cn(scopedCount > 0 && 'text-accent')}>
              {pods(scopedCount)} in {props.namespace}
            </span>
          ) : (
            <span>
              {active} active pod{active === 1 ? '' : 's'} ({free} free)
            </span>
          )}
        </button>
        <span className="flex items-center gap-1 text-accent">
          Inspect <ArrowRight className="size-3" />
        </span>
      </div>
    </SpotlightCard>
  );
});

function NodesTable(props: NodesSectionProps) {
  const heads = ['Node', 'Status', 'Roles', 'Internal IP', 'Pod CIDR', 'CPU Live', 'CPU Req', 'RAM Live', 'RAM Req'];
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-left text-[11px]">
        <thead className="text-muted">
          <tr>
            {[...heads, props.scoped ? `Pods (${props.namespace})` : 'Pods', 'Version', 'Action'].map((h) => (
              <th key={h} className="whitespace-nowrap px-2 py-1.5 font-medium">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {props.nodes.map((node) => {
            const usage = node as OverviewNode & {
              cpuUsage?: string;
              cpuUsagePercent?: number;
              memoryUsage?: string;
              memoryUsagePercent?: number;
            };
            const selected = props.selectedNode === node.name;
            const active = node.activePods ?? 0;
            const scopedCount = props.scoped ? namespacePodsOf(node, props.podCounts) : active;
            return (
              <tr
                key={node.name}
                tabIndex={0}
                data-testid="node-row"
                onClick={() => props.onInspect(node)}
                onKeyDown={activate(() => props.onInspect(node))}
                className={cn(
                  'cursor-pointer border-t border-border outline-none hover:bg-surface-hover focus-visible:bg-surface-hover',
                  selected && 'bg-accent/10 font-semibold',
                )}
              >
                <td className="px-2 py-1.5">{node.name}</td>
                <td className="px-2 py-1.5">
                  <StatusPill status={node.status} />
                </td>
                <td className="px-2 py-1.5">{rolesOf(node)}</td>
                <td className="px-2 py-1.5 font-mono">{node.internalIP}</td>
                <td className="px-2 py-1.5 font-mono">{(node.podCIDR as string | undefined) || '-'}</td>
                <td className="px-2 py-1.5">
                  {usage.cpuUsage ? `${usage.cpuUsage} (${usage.cpuUsagePercent ?? 0}%)` : '-'}
                </td>
                <td className="px-2 py-1.5">{`${requestedText(node.cpuAllocated)} (${node.cpuPercent ?? 0}%)`}</td>
                <td className="px-2 py-1.5">
                  {usage.memoryUsage ? `${usage.memoryUsage} (${usage.memoryUsagePercent ?? 0}%)` : '-'}
                </td>
                <td className="px-2 py-1.5">{`${requestedText(node.memoryAllocated)} (${node.memoryPercent ?? 0}%)`}</td>
                <td className="px-2 py-1.5">
                  <button
                    type="button"
                    title={`Filter Pods view to ${node.name}${props.scoped ? ` (${props.namespace})` : ''}`}
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onFilterPods(node.name);
                    }}
                    className="rounded px-1 hover:bg-surface-active"
                  >
                    {props.scoped ? (
                      <>
                        <span className={cn(scopedCount > 0 && 'font-bold text-accent')}>{scopedCount}</span> /{' '}
                        {props.nodePodsUnread ? 'not readable' : active}
                      </>
                    ) : (
                      `${active} / ${node.podCapacity ?? 0}`
                    )}
                  </button>
                </td>
                <td className="px-2 py-1.5 font-mono">{node.version}</td>
                <td className="px-2 py-1.5 text-accent">Inspect →</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

export function NodesSection(props: NodesSectionProps) {
  const n = props.nodes.length;
  const ownUnread = props.scoped && props.nodePodsUnread ? unreadText(props.nodePodsUnread).title : undefined;
  const grid = n <= 2 ? (n === 2 ? 'lg:grid-cols-2' : '') : 'md:grid-cols-2 xl:grid-cols-3';
  return (
    <section
      id={NODES_SECTION}
      data-testid="cluster-nodes-section"
      className="rounded-xl border border-border bg-surface"
    >
      <header className="flex items-center gap-2 border-b border-border px-4 py-3">
        <Server className="size-4 text-muted" />
        <h2 className="text-[13px] font-semibold">Cluster Nodes</h2>
        {props.unread ? null : (
          <span className="rounded-full bg-surface-active px-2 py-0.5 text-[11px] text-muted">
            {n} {n === 1 ? 'Node' : 'Nodes'}
          </span>
        )}
        <span className="hidden text-[11px] text-muted md:inline">
          {props.unread
            ? 'Not readable'
            : `${props.readyNodes} of ${n} Ready${props.scoped ? ` / ${props.hostingNodes} hosting ${props.namespace}` : ''}`}
        </span>
        <div role="group" aria-label="Nodes view mode" className="ml-auto flex rounded-md border border-border p-0.5">
          {(
            [
              ['grid', 'Grid', 'Grid layout view', 'Matrix Grid View', LayoutGrid],
              ['table', 'Table', 'Table telemetry view', 'Telemetry Table View', Table2],
            ] as const
          ).map(([id, label, aria, title, Icon]) => (
            <button
              key={id}
              type="button"
              aria-label={aria}
              title={title}
              aria-pressed={props.layout === id}
              onClick={() => props.onLayout(id)}
              className={cn(
                'flex items-center gap-1 rounded px-2 py-0.5 text-[11px]',
                props.layout === id ? 'bg-surface-active text-foreground' : 'text-muted hover:text-foreground',
              )}
            >
              <Icon className="size-3" /> {label}
            </button>
          ))}
        </div>
      </header>
      <div className="p-4">
        {n === 0 && props.unread ? (
          <p data-testid="nodes-unread" className="py-6 text-center text-[12px] text-muted">
            {unreadText(props.unread).title}: {unreadText(props.unread).reason}.
            <span className="mt-1 block break-words font-mono text-[11px]">{props.unread.message}</span>
          </p>
        ) : n === 0 ? (
          <p className="py-6 text-center text-[12px] text-muted">
            No Kubernetes nodes detected for the active context.
          </p>
        ) : props.layout === 'grid' ? (
          <div className={cn('grid grid-cols-1 gap-3', grid)}>
            {props.nodes.map((node) => (
              <NodeCard
                key={node.name}
                node={node}
                samples={props.history.get(node.name) ?? noSamples}
                selected={props.selectedNode === node.name}
                live={props.live}
                scoped={props.scoped}
                namespace={props.namespace}
                scopedCount={props.scoped ? namespacePodsOf(node, props.podCounts) : (node.activePods ?? 0)}
                ownUnread={ownUnread}
                onInspect={props.onInspect}
                onFilterPods={props.onFilterPods}
              />
            ))}
          </div>
        ) : (
          <NodesTable {...props} />
        )}
      </div>
    </section>
  );
}
