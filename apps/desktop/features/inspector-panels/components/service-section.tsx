import { Network, Plug, Stethoscope, Tag } from 'lucide-react';
import {
  serviceEndpointsText,
  serviceExternalAddresses,
  servicePortParts,
  type ServicePort,
} from '../lib/network-view';
import { num, records, str, stringMap, type Row } from '../lib/row-fields';
import { ActionButton } from './action-button';
import { KeyValueChips, TextChips } from './chips';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

export function ServiceSection({ row, onRunDiagnostics }: { row: Row; onRunDiagnostics: () => void }) {
  const ports = records<ServicePort>(row, 'ports');
  const external = serviceExternalAddresses(row);
  const externalName = str(row, 'externalName');
  return (
    <>
      <div>
        <ActionButton icon={Stethoscope} label="Run Diagnostics" onClick={onRunDiagnostics} />
      </div>
      <TileGrid>
        <Tile label="Type" value={str(row, 'type')} />
        <Tile label="Cluster IP" value={str(row, 'clusterIP') || 'None'} />
        <Tile
          label="Ready Endpoints"
          value={serviceEndpointsText(row)}
          tone={num(row, 'readyEndpoints') > 0 ? 'healthy' : 'warning'}
        />
        <Tile label="Session Affinity" value={str(row, 'sessionAffinity') || 'None'} />
      </TileGrid>
      {externalName && (
        <p className="text-[12px]">
          <span className="text-muted">ExternalName alias:</span> <span className="font-mono">{externalName}</span>
        </p>
      )}
      {external.length > 0 && (
        <Section>
          <SectionHeading icon={Network}>External Addresses</SectionHeading>
          <TextChips items={external} empty="" />
        </Section>
      )}
      <Section testId="service-ports">
        <SectionHeading icon={Plug}>Ports</SectionHeading>
        {ports.length === 0 ? (
          <p className="text-[12px] text-muted">No ports exposed.</p>
        ) : (
          <ul className="space-y-1 font-mono text-[12px]">
            {ports.map((p, i) => (
              <li key={i} data-testid="service-port" className="flex flex-wrap gap-2">
                <span className="font-semibold">{p.port}</span>
                {servicePortParts(p).map((part) => (
                  <span key={part} className="text-muted">
                    {part}
                  </span>
                ))}
              </li>
            ))}
          </ul>
        )}
      </Section>
      <Section>
        <SectionHeading icon={Tag}>Selector</SectionHeading>
        <KeyValueChips map={stringMap(row, 'selector')} empty="No selector. Endpoints are managed manually." />
      </Section>
    </>
  );
}
