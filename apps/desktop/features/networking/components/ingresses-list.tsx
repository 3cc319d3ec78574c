'use client';

// The Ingresses list of the routing screen: class, hosts, TLS check, address and path columns.

import { Lock, Route } from 'lucide-react';
import {
  Chip,
  Dash,
  describeCommand,
  getCommand,
  More,
  ResourceListView,
  Tip,
  toneClass,
  useRowActions,
  type ListKindState,
  type ResourceColumn,
} from '@/features/resource-list';
import type { IngressSummary } from '@/lib/engine-api';
import {
  addressesText,
  ingressFilters,
  ingressSearchFields,
  ingressStatus,
  pathsTooltip,
  pathText,
  tlsChipText,
  tlsTint,
  tlsTooltip,
} from '../lib/ingresses-rows';
import type { KubectlTarget } from '@/lib/shell/kubectl';

function TlsCell({ ingress }: { ingress: IngressSummary }) {
  const entries = ingress.tls ?? [];
  if (entries.length === 0) return <Dash />;
  const first = entries[0]!;
  const { status, subject } = tlsChipText(first);
  return (
    <Tip content={tlsTooltip(entries)}>
      <Chip tint={tlsTint(first.status)}>
        <Lock aria-hidden className="size-3" />
        {status} {subject}
        {entries.length > 1 && ` +${entries.length - 1}`}
      </Chip>
    </Tip>
  );
}

const columns: ResourceColumn<IngressSummary>[] = [
  {
    key: 'class',
    label: 'Class',
    sortValue: (i) => i.className ?? '',
    render: (i) => (i.className ? <Chip>{i.className}</Chip> : <Dash />),
  },
  {
    key: 'hosts',
    label: 'Hosts',
    sortValue: (i) => (i.hosts ?? []).join(','),
    render: (i) => {
      const hosts = i.hosts ?? [];
      if (hosts.length === 0) return <span className="text-muted">wildcard</span>;
      return (
        <span className="inline-flex items-center gap-1">
          <Chip>{hosts[0]}</Chip>
          <More count={hosts.length - 1} />
        </span>
      );
    },
  },
  { key: 'tls', label: 'TLS', render: (i) => <TlsCell ingress={i} /> },
  {
    key: 'addresses',
    label: 'Addresses',
    render: (i) => {
      const addresses = i.addresses ?? [];
      if (addresses.length === 0) return <span className={toneClass.warn}>pending</span>;
      return (
        <Tip content={addresses.join(', ')}>
          <span className="font-mono">{addressesText(addresses)}</span>
        </Tip>
      );
    },
  },
  {
    key: 'paths',
    label: 'Paths',
    sortValue: (i) => (i.paths ?? []).length,
    render: (i) => {
      const paths = i.paths ?? [];
      if (paths.length === 0) return <span className="text-muted">no rules</span>;
      return (
        <Tip content={pathsTooltip(paths)}>
          <Chip>{pathText(paths[0]!)}</Chip>
          <More count={paths.length - 1} />
        </Tip>
      );
    },
  },
];

const describe = (at: KubectlTarget, i: IngressSummary) => describeCommand(at, 'ingress', i.name, i.namespace);
const codeCommand = (at: KubectlTarget, ns: string) => getCommand(at, 'ingress', ns);

export interface RoutingListProps<T> {
  list: ListKindState<T>;
  filter: string;
  setFilter: (id: string) => void;
}

export function IngressesList({ list, filter, setFilter }: RoutingListProps<IngressSummary>) {
  const actions = useRowActions<IngressSummary>({
    kind: 'Ingress',
    edit: 'inspector',
    canDelete: true,
    createKind: 'Ingress',
  });
  return (
    <ResourceListView<IngressSummary>
      icon={Route}
      nounSingular="Ingress"
      nounPlural="ingresses"
      list={list}
      searchPlaceholder="Filter ingresses by name, class, host, address, backend..."
      searchFields={ingressSearchFields}
      filters={ingressFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={ingressStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="Ingresses route external HTTP and HTTPS traffic to Services inside the cluster."
      idPrefix="ingresses"
      {...actions}
    />
  );
}
