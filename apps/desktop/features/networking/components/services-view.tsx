'use client';

// The Services screen: the generic resource list with the type pills and the
// type, cluster IP, endpoints, ports and selector columns.

import { useClusterStore } from '@/stores/cluster-store';
import { Network } from 'lucide-react';
import {
  Chip,
  Dash,
  ListScreen,
  type ListScreenSpec,
  More,
  Muted,
  type ResourceColumn,
  type Tint,
  Tip,
  toneClass,
} from '@/features/resource-list';
import type { ServiceSummary } from '@/lib/engine-api';
import {
  endpointsTone,
  isHeadless,
  portText,
  portTooltip,
  selectorText,
  serviceFilters,
  serviceSearchFields,
  serviceStatus,
  shortSelectorEntry,
} from '../lib/services-rows';

const typeTint: Record<string, Tint> = {
  ClusterIP: 'sky',
  NodePort: 'violet',
  LoadBalancer: 'green',
  ExternalName: 'amber',
};

const columns: ResourceColumn<ServiceSummary>[] = [
  {
    key: 'type',
    label: 'Type',
    priority: 2,
    width: 96,
    sortValue: (s) => s.type,
    render: (s) => (
      <Tip content={`Service type: ${s.type}`}>
        <Chip tint={typeTint[s.type] ?? 'neutral'}>{s.type}</Chip>
      </Tip>
    ),
  },
  {
    key: 'clusterIP',
    label: 'Cluster IP',
    width: 120,
    sortValue: (s) => s.clusterIP ?? '',
    render: (s) => {
      if (!s.clusterIP) return <Dash />;
      if (!isHeadless(s)) return <span className="font-mono">{s.clusterIP}</span>;
      return (
        <span className="inline-flex items-center gap-1.5">
          <span className="font-mono text-muted">{s.clusterIP}</span>
          <Chip>headless</Chip>
        </span>
      );
    },
  },
  {
    key: 'endpoints',
    label: 'Endpoints',
    width: 90,
    sortValue: (s) => s.readyEndpoints,
    render: (s) => (
      <Tip content={`${s.readyEndpoints} ready of ${s.totalEndpoints} endpoint addresses`}>
        <span className="font-mono">
          <span className={toneClass[endpointsTone(s.readyEndpoints, s.totalEndpoints)]}>{s.readyEndpoints}</span>
          <span className="text-muted">/{s.totalEndpoints}</span>
        </span>
      </Tip>
    ),
  },
  {
    key: 'ports',
    label: 'Ports',
    width: 120,
    render: (s) => {
      const ports = s.ports ?? [];
      if (ports.length === 0) return <Muted>no ports</Muted>;
      return (
        <Tip content={portTooltip(ports[0]!)}>
          <span className="font-mono">{portText(ports[0]!)}</span>
          <More count={ports.length - 1} />
        </Tip>
      );
    },
  },
  {
    key: 'selector',
    label: 'Selector',
    // Shares the room left; its full text is in its tooltip.
    priority: 2,
    minWidth: 120,
    render: (s) => {
      const entries = Object.entries(s.selector ?? {});
      if (entries.length === 0)
        return (
          <Tip content="No selector; endpoints are managed manually">
            <Muted>no selector</Muted>
          </Tip>
        );
      const [key, value] = entries[0]!;
      return (
        // As wide as the cell at most, so a cut entry ends in an ellipsis and the count stays in view.
        <Tip content={selectorText(s.selector!)} className="flex max-w-full">
          <Chip className="block min-w-0 leading-[18px]">{shortSelectorEntry(key, value)}</Chip>
          <More count={entries.length - 1} />
        </Tip>
      );
    },
  },
];

const screen: ListScreenSpec<'services'> = {
  listKind: 'services',
  actions: {
    kind: 'Service',
    edit: 'resource',
    canDelete: true,
    createKind: 'Service',
  },
  kubectl: { describe: 'service', get: 'services' },
  icon: Network,
  nounSingular: 'Service',
  nounPlural: 'services',
  searchPlaceholder: 'Filter services by name, type, IP, port, selector...',
  searchFields: serviceSearchFields,
  filters: serviceFilters,
  columns,
  getStatus: serviceStatus,
  emptyDescription: 'Services expose selected pods through a stable virtual IP, node port, or external load balancer.',
  idPrefix: 'services',
  onDiagnose: (s) => useClusterStore.getState().openServiceDiagnostics({ serviceName: s.name, namespace: s.namespace }),
};

export const ServicesView = () => <ListScreen {...screen} />;
