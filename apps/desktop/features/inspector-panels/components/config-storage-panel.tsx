import { Database, Eye, FileText, HardDrive, KeyRound, ShieldAlert, type LucideIcon } from 'lucide-react';
import type { SummaryRow } from '@/lib/engine-api';
import {
  configStorageBadge,
  configStorageTiles,
  secretKeysHidden,
  type ConfigStorageKind,
} from '../lib/config-access-view';
import { num, str, strList, type Row } from '../lib/row-fields';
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
  // Opens the secret's editor, whose Reveal values shows its keys and values.
  onReveal?: () => void;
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

export function ConfigStoragePanel({ kind, row, status, onReveal }: ConfigStoragePanelProps) {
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
            {onReveal ? (
              <div className="flex flex-wrap items-center gap-2 text-[12px] text-muted">
                <span>Key names are hidden until Reveal values.</span>
                <button
                  type="button"
                  data-testid="secret-reveal-values"
                  onClick={onReveal}
                  className="inline-flex h-6 items-center gap-1 rounded-md border border-border px-2 text-foreground hover:bg-surface-hover"
                >
                  <Eye className="size-3" aria-hidden /> Reveal values
                </button>
              </div>
            ) : (
              <p className="text-[12px] text-muted">{num(r, 'dataKeyCount')} keys; the list read does not name them.</p>
            )}
          </Section>
        ) : (
          <KeyNames row={r} />
        ))}
      <LabelsSummary row={r} />
    </ResourceFrame>
  );
}
