import { MapPin, Plug } from 'lucide-react';
import { cn } from '@/lib/cn';
import { endpointTarget } from '../lib/network-view';
import { bool, num, records, str, type Row } from '../lib/row-fields';
import { Chip } from './chips';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

export function EndpointsSection({ row }: { row: Row }) {
  const addresses = records(row, 'addresses');
  const ports = records(row, 'ports');
  const notReady = num(row, 'notReadyCount');
  return (
    <>
      <TileGrid>
        <Tile label="Ready" value={num(row, 'readyCount')} tone="healthy" />
        <Tile label="Not Ready" value={notReady} tone={notReady > 0 ? 'warning' : 'muted'} />
        <Tile label="Addresses" value={addresses.length} />
        <Tile label="Ports" value={ports.length} />
      </TileGrid>
      <Section testId="endpoint-addresses">
        <SectionHeading icon={MapPin}>Addresses</SectionHeading>
        {addresses.length === 0 ? (
          <p className="text-[12px] text-muted">No addresses are registered for this Endpoints object.</p>
        ) : (
          <ul className="space-y-1 font-mono text-[12px]">
            {addresses.map((a, i) => {
              const target = endpointTarget(a);
              return (
                <li key={i} className="flex flex-wrap items-center gap-2">
                  <span
                    data-ready={bool(a, 'ready') === true}
                    className={cn('size-2 rounded-full', bool(a, 'ready') ? 'bg-emerald-500' : 'bg-amber-500')}
                  />
                  <span className="font-semibold">{str(a, 'ip')}</span>
                  {str(a, 'hostname') && <span className="text-muted">{str(a, 'hostname')}</span>}
                  {target && <span className="text-muted">{target}</span>}
                  {str(a, 'nodeName') && <span className="text-muted">node: {str(a, 'nodeName')}</span>}
                </li>
              );
            })}
          </ul>
        )}
      </Section>
      <Section>
        <SectionHeading icon={Plug}>Ports</SectionHeading>
        {ports.length === 0 ? (
          <p className="text-[12px] text-muted">No ports exposed.</p>
        ) : (
          <div className="flex flex-wrap gap-1.5">
            {ports.map((p, i) => (
              <Chip key={i}>
                {str(p, 'name') && `${str(p, 'name')}:`}
                {str(p, 'port')} {str(p, 'protocol')}
              </Chip>
            ))}
          </div>
        )}
      </Section>
    </>
  );
}
