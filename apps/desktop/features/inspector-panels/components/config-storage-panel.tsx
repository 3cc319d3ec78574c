import { Database, FileText, HardDrive, KeyRound, ShieldAlert, type LucideIcon } from 'lucide-react';
import type { SummaryRow } from '@/lib/engine-api';
import {
  configStorageBadge,
  configStorageTiles,
  secretKeysHidden,
  type ConfigStorageKind,
} from '../lib/config-access-view';
import { str, strList, type Row } from '../lib/row-fields';
import { TextChips } from './chips';
import { LabelsSummary } from './labels-summary';
import { ResourceFrame } from './resource-frame';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

export interface ConfigStoragePanelProps {
  kind: ConfigStorageKind;
  row: SummaryRow;
  // The inspector record's status text.
  status: string;
}

const kindIcons: Record<ConfigStorageKind, LucideIcon> = {
  ConfigMap: FileText,
  Secret: KeyRound,
  PersistentVolume: HardDrive,
  StorageClass: Database,
};

function KeyNames({ row }: { row: Row }) {
  return (
    <Section testId="key-names">
      <SectionHeading icon={KeyRound}>Key names</SectionHeading>
      <TextChips items={strList(row, 'keys')} empty="No keys." />
    </Section>
  );
}

export function ConfigStoragePanel({ kind, row, status }: ConfigStoragePanelProps) {
  const r = row as Row;
  return (
    <ResourceFrame
      icon={kindIcons[kind]}
      heading={`${kind} detail`}
      status={status}
      variant={configStorageBadge(status)}
      namespace={str(r, 'namespace')}
      created={str(r, 'creationTimestamp')}
      testId="config-storage-overview"
    >
      {kind === 'Secret' && (
        <p className="flex items-center gap-2 rounded-md border border-amber-500/30 bg-amber-500/[0.06] px-2.5 py-1.5 text-[12px] text-amber-800 dark:text-amber-300">
          <ShieldAlert className="size-3.5 shrink-0" aria-hidden />
          Secret values are redacted. This view never loads the secret payload.
        </p>
      )}
      <TileGrid>
        {configStorageTiles(kind, r).map((t) => (
          <Tile key={t.label} label={t.label} value={t.value} />
        ))}
      </TileGrid>
      {kind === 'ConfigMap' && <KeyNames row={r} />}
      {kind === 'Secret' &&
        (secretKeysHidden(r) ? (
          <Section testId="key-names">
            <SectionHeading icon={KeyRound}>Key names</SectionHeading>
            <p className="text-[12px] text-muted">Key names are hidden until Reveal values.</p>
          </Section>
        ) : (
          <KeyNames row={r} />
        ))}
      <LabelsSummary row={r} />
    </ResourceFrame>
  );
}
