'use client';

// The Cilium policies, endpoints and Hubble flows tables.

import { EmptyState, StatusBadge } from '@/components/ui';
import { ListTable, type ListColumn } from '@/features/list-frame';
import type { CiliumEndpointSummary, CiliumPolicySummary, HubbleFlow } from '@/lib/engine-api';
import { timeOfDay } from '@/lib/time/time-of-day';
import {
  endpointState,
  enforcingVariant,
  flowEnd,
  flowSummary,
  identityText,
  l4Text,
  verdictBadge,
} from '../lib/cilium-rows';

const NO_SORT = { field: '', direction: 'asc' as const };
const mono = (text: string | number) => <span className="font-mono whitespace-nowrap">{text}</span>;

function Table<T>(props: {
  rows: readonly T[];
  rowKey: (row: T, i: number) => string;
  columns: ListColumn<T>[];
  rowTestId: string;
  rowTitle?: (row: T) => string | undefined;
}) {
  const keys = new Map(props.rows.map((row, i) => [row, props.rowKey(row, i)]));
  return (
    <div data-testid="cilium-table-scroll" className="flex min-h-0 flex-1 flex-col">
      <ListTable
        rows={props.rows}
        start={0}
        end={props.rows.length}
        rowKey={(row) => keys.get(row)!}
        columns={props.columns}
        sort={NO_SORT}
        onSort={() => undefined}
        rowTestId={props.rowTestId}
        rowTitle={props.rowTitle}
      />
    </div>
  );
}

const policyColumns: ListColumn<CiliumPolicySummary>[] = [
  { id: 'name', header: 'Name', cell: (p) => mono(p.name) },
  { id: 'namespace', header: 'Namespace', cell: (p) => mono(p.namespace) },
  {
    id: 'status',
    header: 'Status',
    cell: (p) => <StatusBadge variant={enforcingVariant(p.status)} label={p.status} />,
  },
  { id: 'selector', header: 'Endpoint Selector', cell: (p) => mono(p.endpointSelector) },
  { id: 'ingress', header: 'Ingress', cell: (p) => mono(p.ingressRules) },
  { id: 'egress', header: 'Egress', cell: (p) => mono(p.egressRules) },
  { id: 'age', header: 'Age', cell: (p) => mono(p.age) },
];

export function PoliciesTable({ rows, searching }: { rows: readonly CiliumPolicySummary[]; searching: boolean }) {
  if (rows.length === 0)
    return searching ? (
      <EmptyState
        variant="search"
        title="No Cilium policies match your search"
        description="Clear the search to show all Cilium policies in this namespace."
      />
    ) : (
      <EmptyState
        title="No CiliumNetworkPolicies"
        description="Cilium policy objects are not present in this namespace."
      />
    );
  return (
    <Table
      rows={rows}
      rowKey={(p) => `${p.namespace}/${p.name}`}
      columns={policyColumns}
      rowTestId="cilium-policy-row"
    />
  );
}

const policyBadge = (text: string) => <StatusBadge variant={enforcingVariant(text)} label={text || 'Off'} />;

const endpointColumns: ListColumn<CiliumEndpointSummary>[] = [
  { id: 'name', header: 'Endpoint', cell: (e) => mono(e.name) },
  { id: 'pod', header: 'Pod', cell: (e) => mono(e.podName) },
  { id: 'namespace', header: 'Namespace', cell: (e) => mono(e.namespace) },
  { id: 'identity', header: 'Identity', cell: (e) => mono(identityText(e.identityId)) },
  {
    id: 'state',
    header: 'State',
    cell: (e) => {
      const s = endpointState(e.state);
      return <StatusBadge variant={s.variant} label={s.label} />;
    },
  },
  { id: 'ipv4', header: 'IPv4', cell: (e) => mono(e.ipv4 || '—') },
  { id: 'ingress', header: 'Ingress', cell: (e) => policyBadge(e.ingressPolicy) },
  { id: 'egress', header: 'Egress', cell: (e) => policyBadge(e.egressPolicy) },
  { id: 'age', header: 'Age', cell: (e) => mono(e.age) },
];

export function EndpointsTable({ rows, searching }: { rows: readonly CiliumEndpointSummary[]; searching: boolean }) {
  if (rows.length === 0)
    return searching ? (
      <EmptyState
        variant="search"
        title="No Cilium endpoints match your search"
        description="Clear the search to show all Cilium endpoints in this namespace."
      />
    ) : (
      <EmptyState title="No CiliumEndpoints" description="Cilium endpoint objects are not present in this namespace." />
    );
  return (
    <Table
      rows={rows}
      rowKey={(e) => `${e.namespace}/${e.name}`}
      columns={endpointColumns}
      rowTestId="cilium-endpoint-row"
    />
  );
}

const flowColumns: ListColumn<HubbleFlow>[] = [
  { id: 'time', header: 'Time', cell: (f) => mono(timeOfDay(f.time)) },
  {
    id: 'verdict',
    header: 'Verdict',
    cell: (f) => {
      const v = verdictBadge(f.verdict);
      return <StatusBadge variant={v.variant} label={v.label} />;
    },
  },
  { id: 'source', header: 'Source', cell: (f) => mono(flowEnd(f.sourceNamespace, f.sourcePod, f.sourceIp)) },
  {
    id: 'destination',
    header: 'Destination',
    cell: (f) => mono(flowEnd(f.destinationNamespace, f.destinationPod, f.destinationIp)),
  },
  { id: 'l4', header: 'L4', cell: (f) => mono(l4Text(f)) },
  { id: 'node', header: 'Node', cell: (f) => mono(f.nodeName || '—') },
  {
    id: 'summary',
    header: 'Summary',
    cell: (f) => <span className="block max-w-[36rem] truncate font-mono">{flowSummary(f)}</span>,
  },
];

export function FlowsTable({ rows }: { rows: readonly HubbleFlow[] }) {
  return (
    <Table
      rows={rows}
      rowKey={(_, i) => String(i)}
      columns={flowColumns}
      rowTestId="cilium-flow-row"
      rowTitle={(f) => f.rawJson}
    />
  );
}
