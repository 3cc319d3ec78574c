import { Globe, MapPin } from 'lucide-react';
import { num, str, strList, type Row } from '../lib/row-fields';
import { EditDeleteActions } from './action-button';
import { TextChips } from './chips';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

export function GatewaySection({
  kind,
  row,
  onEditYaml,
  onDelete,
  deleteDenied,
}: {
  kind: string;
  row: Row;
  onEditYaml: () => void;
  onDelete: () => void;
  deleteDenied?: string | undefined;
}) {
  const hosts = strList(row, 'hosts');
  return (
    <>
      <EditDeleteActions onEditYaml={onEditYaml} onDelete={onDelete} deleteDenied={deleteDenied} />
      <TileGrid>
        <Tile label="Kind" value={kind} />
        <Tile label="Class / Parents" value={str(row, 'class') || '—'} />
        <Tile label="Hosts" value={hosts.length} />
        {kind === 'Gateway' ? (
          <Tile label="Listeners" value={num(row, 'listenerCount')} />
        ) : (
          <Tile label="Rules" value={num(row, 'ruleCount')} />
        )}
      </TileGrid>
      <Section>
        <SectionHeading icon={Globe}>Hosts</SectionHeading>
        <TextChips items={hosts} empty="No hostnames are configured." />
      </Section>
      <Section>
        <SectionHeading icon={MapPin}>Addresses</SectionHeading>
        <TextChips items={strList(row, 'addresses')} empty="No addresses reported by the Gateway API controller." />
      </Section>
    </>
  );
}
