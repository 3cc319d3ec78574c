'use client';

// The Endpoints screen: readiness pills and the ready, not-ready, address,
// target and port columns.

import { Cable } from 'lucide-react';
import {
  Chip,
  Dash,
  ListScreen,
  type ListScreenSpec,
  More,
  Muted,
  type ResourceColumn,
  Tip,
  toneClass,
} from '@/features/resource-list';
import type { EndpointsSummary } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import {
  addressesTooltip,
  addressTooltip,
  endpointPortText,
  endpointsFilters,
  endpointsSearchFields,
  endpointsStatus,
  readyTone,
  targetsOf,
  targetText,
  targetTooltip,
} from '../lib/endpoints-rows';

const columns: ResourceColumn<EndpointsSummary>[] = [
  {
    key: 'ready',
    label: 'Ready',
    sortValue: (e) => e.readyCount,
    render: (e) => (
      <Tip content={`${e.readyCount} ready addresses`}>
        <span className={cn('font-mono', toneClass[readyTone(e)])}>{e.readyCount}</span>
      </Tip>
    ),
  },
  {
    key: 'notReady',
    label: 'Not Ready',
    sortValue: (e) => e.notReadyCount,
    render: (e) => (
      <Tip content={`${e.notReadyCount} not-ready addresses`}>
        <span className={cn('font-mono', e.notReadyCount > 0 ? `font-bold ${toneClass.warn}` : toneClass.dim)}>
          {e.notReadyCount}
        </span>
      </Tip>
    ),
  },
  {
    key: 'addresses',
    label: 'Addresses',
    render: (e) => {
      const addresses = e.addresses ?? [];
      if (addresses.length === 0) return <Muted>no addresses</Muted>;
      const first = addresses[0]!;
      return (
        <Tip content={addressesTooltip(addresses)}>
          <Chip>
            <span
              title={addressTooltip(first)}
              className={cn('size-1.5 rounded-full', first.ready ? 'bg-emerald-500' : 'bg-amber-500')}
            />
            {first.ip}
          </Chip>
          <More count={addresses.length - 1} />
        </Tip>
      );
    },
  },
  {
    key: 'targets',
    label: 'Targets',
    render: (e) => {
      const targets = targetsOf(e);
      if (targets.length === 0) return <Dash />;
      return (
        <Tip content={targets.map(targetText).join('\n')}>
          <span title={targetTooltip(targets[0]!)} className="truncate font-mono">
            {targetText(targets[0]!)}
          </span>
          <More count={targets.length - 1} />
        </Tip>
      );
    },
  },
  {
    key: 'ports',
    label: 'Ports',
    render: (e) => {
      const ports = e.ports ?? [];
      if (ports.length === 0) return <Muted>no ports</Muted>;
      return (
        <span className="inline-flex items-center gap-1 font-mono">
          {ports.slice(0, 2).map((p, i) => (
            <Chip key={i}>{endpointPortText(p)}</Chip>
          ))}
          <More count={ports.length - 2} />
        </span>
      );
    },
  },
];

const screen: ListScreenSpec<'endpoints'> = {
  listKind: 'endpoints',
  actions: {
    kind: 'Endpoints',
    edit: 'resource',
    canDelete: true,
    createKind: 'Endpoints',
  },
  kubectl: { describe: 'endpoints', get: 'endpoints' },
  icon: Cable,
  nounSingular: 'Endpoints',
  nounPlural: 'endpoints',
  searchPlaceholder: 'Filter endpoints by name, IP, target, node, port...',
  searchFields: endpointsSearchFields,
  filters: endpointsFilters,
  columns,
  getStatus: endpointsStatus,
  emptyDescription: 'Endpoints track the ready pod addresses behind each Service selector.',
  idPrefix: 'endpoints',
};

export const EndpointsView = () => <ListScreen {...screen} />;
