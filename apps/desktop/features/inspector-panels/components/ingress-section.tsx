import { Lock, MapPin, Route } from 'lucide-react';
import { StatusBadge } from '@/components/ui';
import { localDate } from '../lib/format';
import { ingressBackendText, noRulesText, tlsBadge, type IngressPath } from '../lib/network-view';
import { records, str, strList, type Row } from '../lib/row-fields';
import { EditDeleteActions } from './action-button';
import { TextChips } from './chips';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

function TlsBlock({ block }: { block: Row }) {
  const hosts = strList(block, 'hosts');
  const status = str(block, 'status');
  const issuer = str(block, 'issuer');
  const dns = strList(block, 'dnsNames');
  const message = str(block, 'message');
  return (
    <li data-testid="tls-block" className="space-y-1 rounded-md border border-border-subtle p-2 text-[12px]">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-mono font-semibold">{hosts.length > 0 ? hosts.join(', ') : 'all hosts'}</span>
        <StatusBadge variant={tlsBadge(status)} label={status || 'Unknown'} />
      </div>
      <div className="flex flex-wrap gap-x-4 gap-y-0.5 font-mono text-[11px] text-muted">
        <span>secret: {str(block, 'secretName') || '—'}</span>
        <span>expires: {localDate(str(block, 'notAfter')) || '—'}</span>
        {issuer && <span>issuer: {issuer}</span>}
        {dns.length > 0 && <span>dns: {dns.join(', ')}</span>}
      </div>
      {message && <p className="text-[11px]">{message}</p>}
    </li>
  );
}

export function IngressSection({
  row,
  onEditYaml,
  onDelete,
  deleteDenied,
}: {
  row: Row;
  onEditYaml: () => void;
  onDelete: () => void;
  deleteDenied?: string | undefined;
}) {
  const paths = records<IngressPath>(row, 'paths');
  const tls = records(row, 'tls');
  return (
    <>
      <EditDeleteActions onEditYaml={onEditYaml} onDelete={onDelete} deleteDenied={deleteDenied} />
      <TileGrid>
        <Tile label="Class" value={str(row, 'className') || '—'} />
        <Tile label="Hosts" value={strList(row, 'hosts').length} />
        <Tile label="Paths" value={paths.length} />
        <Tile label="TLS Blocks" value={tls.length} />
      </TileGrid>
      <Section>
        <SectionHeading icon={MapPin}>Addresses</SectionHeading>
        <TextChips items={strList(row, 'addresses')} empty="Load balancer has not assigned an address yet." />
      </Section>
      <Section testId="ingress-rules">
        <SectionHeading icon={Route}>Routing Rules</SectionHeading>
        {paths.length === 0 ? (
          <p className="text-[12px] text-muted">{noRulesText(str(row, 'defaultBackend'))}</p>
        ) : (
          <ul className="space-y-1 font-mono text-[12px]">
            {paths.map((p, i) => (
              <li key={i} className="flex flex-wrap items-center gap-2">
                <span>{p.host || '*'}</span>
                <span>{p.path}</span>
                {p.pathType && (
                  <span className="rounded border border-border px-1.5 text-[10px] text-muted">{p.pathType}</span>
                )}
                <span className="text-muted">{ingressBackendText(p)}</span>
              </li>
            ))}
          </ul>
        )}
      </Section>
      <Section>
        <SectionHeading icon={Lock}>TLS</SectionHeading>
        {tls.length === 0 ? (
          <p className="text-[12px] text-muted">TLS is not configured for this Ingress.</p>
        ) : (
          <ul className="space-y-2">
            {tls.map((b, i) => (
              <TlsBlock key={i} block={b} />
            ))}
          </ul>
        )}
      </Section>
    </>
  );
}
