'use client';

// The Gateway API list of the routing screen: GatewayClasses, Gateways and
// routes with their acceptance state.

import { Waypoints } from 'lucide-react';
import {
  Chip,
  Dash,
  describeCommand,
  getCommand,
  More,
  ResourceListView,
  Tip,
  useRowActions,
  type ResourceColumn,
  type Tint,
} from '@/features/resource-list';
import type { GatewayResourceSummary } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { kindedKey } from '@/stores/cluster/keyed-rows';
import {
  gatewayFilters,
  gatewayNamespace,
  gatewaySearchFields,
  gatewayStatus,
  rulesSortValue,
  rulesText,
} from '../lib/gateway-rows';
import type { RoutingListProps } from './ingresses-list';
import type { KubectlTarget } from '@/lib/shell/kubectl';

const kindTint: Record<string, Tint> = {
  GatewayClass: 'indigo',
  Gateway: 'violet',
  HTTPRoute: 'sky',
  GRPCRoute: 'teal',
};

const columns: ResourceColumn<GatewayResourceSummary>[] = [
  {
    key: 'kind',
    label: 'Kind',
    priority: 2,
    width: 96,
    sortValue: (g) => g.kind,
    render: (g) => (
      <Tip content={`Gateway API kind: ${g.kind}`}>
        <Chip tint={kindTint[g.kind] ?? 'neutral'}>{g.kind}</Chip>
      </Tip>
    ),
  },
  {
    key: 'class',
    label: 'Class / Parents',
    width: 120,
    sortValue: (g) => g.class ?? '',
    render: (g) => (g.class ? <span className="font-mono">{g.class}</span> : <Dash />),
  },
  {
    key: 'hosts',
    label: 'Hosts',
    sortValue: (g) => (g.hosts ?? []).join(','),
    render: (g) => {
      const hosts = g.hosts ?? [];
      if (hosts.length === 0) return <Dash />;
      return (
        <span className="inline-flex items-center gap-1">
          <span className="font-mono">{hosts[0]}</span>
          <More count={hosts.length - 1} />
        </span>
      );
    },
  },
  {
    key: 'addresses',
    label: 'Addresses',
    width: 110,
    render: (g) =>
      (g.addresses ?? []).length === 0 ? <Dash /> : <span className="font-mono">{g.addresses!.join(', ')}</span>,
  },
  {
    key: 'rules',
    label: 'Rules / Listeners',
    priority: 2,
    width: 100,
    sortValue: rulesSortValue,
    render: (g) => (g.kind === 'GatewayClass' ? <Dash /> : <span className="font-mono">{rulesText(g)}</span>),
  },
];

const describe = (at: KubectlTarget, g: GatewayResourceSummary) =>
  describeCommand(at, g.kind.toLowerCase(), g.name, g.namespace);
const codeCommand = (at: KubectlTarget, ns: string) => getCommand(at, 'gateways', ns);
const kindOf = (g: GatewayResourceSummary) => g.kind;

export function GatewayList({ list, filter, setFilter }: RoutingListProps<GatewayResourceSummary>) {
  const available = useClusterStore((s) => s.gatewayApiAvailable);
  const actions = useRowActions<GatewayResourceSummary>({
    kind: kindOf,
    inspectorNamespace: gatewayNamespace,
    edit: 'inspector',
    canDelete: true,
    createKind: 'Gateway',
  });
  return (
    <ResourceListView<GatewayResourceSummary>
      icon={Waypoints}
      nounSingular="Gateway resource"
      nounPlural="Gateway API resources"
      list={list}
      searchPlaceholder="Filter Gateway API resources by kind, name, class, host..."
      searchFields={gatewaySearchFields}
      filters={gatewayFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getKey={kindedKey}
      getNamespace={gatewayNamespace}
      getStatus={gatewayStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription={
        available
          ? 'GatewayClass, Gateway, HTTPRoute and GRPCRoute resources are not present in this scope.'
          : 'Gateway API CRDs (GatewayClass, Gateway, HTTPRoute, GRPCRoute) were not detected on the connected cluster.'
      }
      idPrefix="gateways"
      {...actions}
    />
  );
}
