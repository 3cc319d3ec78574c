import { Globe, Network, Radio, Route, Shield, StickyNote, Tag, Waypoints, type LucideIcon } from 'lucide-react';
import type { SummaryRow } from '@/lib/engine-api';
import { networkBadge } from '../lib/network-view';
import { str, stringMap, type Row } from '../lib/row-fields';
import { KeyValueChips } from './chips';
import { EndpointsSection } from './endpoints-section';
import { GatewaySection } from './gateway-section';
import { IngressSection } from './ingress-section';
import { NetworkPolicySection } from './network-policy-section';
import { ResourceFrame } from './resource-frame';
import { Section, SectionHeading } from './section-heading';
import { ServiceSection } from './service-section';

export type NetworkingKind =
  'Service' | 'Endpoints' | 'Ingress' | 'GatewayClass' | 'Gateway' | 'HTTPRoute' | 'GRPCRoute' | 'NetworkPolicy';

export interface NetworkingPanelProps {
  kind: NetworkingKind;
  row: SummaryRow;
  // The inspector record's status text.
  status: string;
  // Switches the inspector to its Edit tab.
  onEditYaml: () => void;
  // Asks to delete the object through the generic resource editor.
  onDelete: () => void;
  // Why the identity may not delete it, when the server says so.
  deleteDenied?: string | undefined;
  // Opens the service diagnosis for {serviceName, namespace}.
  onRunDiagnostics: (target: { serviceName: string; namespace: string }) => void;
}

const kindIcons: Record<NetworkingKind, LucideIcon> = {
  Service: Network,
  Endpoints: Radio,
  Ingress: Globe,
  GatewayClass: Waypoints,
  Gateway: Waypoints,
  HTTPRoute: Route,
  GRPCRoute: Route,
  NetworkPolicy: Shield,
};

export const ANNOTATION_CHIPS_SHOWN = 10;

function KindSection({
  kind,
  row,
  onEditYaml,
  onDelete,
  deleteDenied,
  onRunDiagnostics,
}: Omit<NetworkingPanelProps, 'status' | 'row'> & { row: Row }) {
  switch (kind) {
    case 'Service':
      return (
        <ServiceSection
          row={row}
          onRunDiagnostics={() => onRunDiagnostics({ serviceName: str(row, 'name'), namespace: str(row, 'namespace') })}
        />
      );
    case 'Endpoints':
      return <EndpointsSection row={row} />;
    case 'Ingress':
      return <IngressSection row={row} onEditYaml={onEditYaml} onDelete={onDelete} deleteDenied={deleteDenied} />;
    case 'NetworkPolicy':
      return <NetworkPolicySection row={row} />;
    default:
      return (
        <GatewaySection
          kind={str(row, 'kind') || kind}
          row={row}
          onEditYaml={onEditYaml}
          onDelete={onDelete}
          deleteDenied={deleteDenied}
        />
      );
  }
}

export function NetworkingPanel({ kind, row, status, ...actions }: NetworkingPanelProps) {
  const r = row as Row;
  return (
    <ResourceFrame
      icon={kindIcons[kind] ?? Network}
      heading={`${kind} Detail`}
      status={status}
      variant={networkBadge(status)}
      namespace={str(r, 'namespace')}
      created={str(r, 'creationTimestamp')}
      testId="networking-overview"
    >
      <KindSection kind={kind} row={r} {...actions} />
      <Section>
        <SectionHeading icon={Tag}>Labels</SectionHeading>
        <KeyValueChips map={stringMap(r, 'labels')} empty="No labels." />
      </Section>
      <Section testId="networking-annotations">
        <SectionHeading icon={StickyNote}>Annotations</SectionHeading>
        <KeyValueChips map={stringMap(r, 'annotations')} limit={ANNOTATION_CHIPS_SHOWN} empty="No annotations." />
      </Section>
    </ResourceFrame>
  );
}
