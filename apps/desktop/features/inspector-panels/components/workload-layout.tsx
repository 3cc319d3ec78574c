import { Activity, Boxes, Info, ListTree, Tag, type LucideIcon } from 'lucide-react';
import { StatusBadge, Tooltip } from '@/components/ui';
import { localDateTime } from '../lib/format';
import { str, stringMap, strList, type Row } from '../lib/row-fields';
import type { WorkloadView } from '../lib/workload-view';
import { ActionButton } from './action-button';
import { AnnotationsBlock } from './annotations-block';
import { KeyValueChips } from './chips';
import { Section, SectionHeading } from './section-heading';
import { PropertyRow, Tile, TileGrid } from './tile';

export interface PanelAction {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  danger?: boolean;
  // Why the identity may not take it, when the server says so.
  denied?: string | undefined;
}

export const LABEL_CHIPS_SHOWN = 12;

function OneRowTable({ headers, cells }: WorkloadView['table']) {
  return (
    <div className="overflow-x-auto rounded-lg border border-border bg-surface">
      <table data-testid="one-row-table" className="w-full font-mono text-[11px]">
        <thead className="text-muted">
          <tr>
            {headers.map((h) => (
              <th key={h} className="px-3 py-1.5 text-left font-medium">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          <tr className="border-t border-border-subtle">
            {cells.map((c, i) => (
              <td key={i} className="whitespace-nowrap px-3 py-1.5">
                {c}
              </td>
            ))}
          </tr>
        </tbody>
      </table>
    </div>
  );
}

function Images({ images }: { images: string[] }) {
  if (images.length === 0) return <p className="text-[12px] text-muted">No container images.</p>;
  return (
    <ul className="space-y-0.5 font-mono text-[11px]">
      {images.map((image, i) => (
        <li key={`${image}-${i}`}>
          <Tooltip content={image}>
            <span className="block truncate">{image}</span>
          </Tooltip>
        </li>
      ))}
    </ul>
  );
}

function Note({ text }: { text: string }) {
  return (
    <p className="rounded-md border border-amber-500/30 bg-amber-500/[0.06] px-2.5 py-1.5 text-[12px] text-amber-800 dark:text-amber-300">
      {text}
    </p>
  );
}

// Everything a workload's Overview tab shows, in the order every kind shares.
export function WorkloadLayout({ row, view, actions }: { row: Row; view: WorkloadView; actions: PanelAction[] }) {
  const labels = stringMap(row, 'labels');
  return (
    <div data-testid="workload-overview" className="space-y-3">
      <Section testId="workload-health">
        <SectionHeading icon={Activity}>{view.healthTitle}</SectionHeading>
        <div className="flex flex-wrap items-center gap-2">
          <StatusBadge variant={view.badge} label={str(row, 'status') || 'Unknown'} size="md" />
          <span data-testid="health-summary" className="text-[12px]">
            {view.summary}
          </span>
        </div>
        <div className="mt-3 flex flex-wrap gap-2">
          {actions.map((a) => (
            <ActionButton key={a.label} {...a} />
          ))}
        </div>
        {view.notes.length > 0 && (
          <div className="mt-3 space-y-1.5">
            {view.notes.map((n) => (
              <Note key={n} text={n} />
            ))}
          </div>
        )}
      </Section>
      <TileGrid>
        {view.tiles.map((t) => (
          <Tile key={t.label} {...t} />
        ))}
      </TileGrid>
      <OneRowTable {...view.table} />
      <Section testId="workload-metadata">
        <SectionHeading icon={Info} aside={localDateTime(str(row, 'creationTimestamp'))}>
          Resource Metadata
        </SectionHeading>
        {view.metadata.map(([label, value]) => (
          <PropertyRow key={label} label={label} value={value} />
        ))}
      </Section>
      {view.sections.map((s) => (
        <Section key={s.title}>
          <SectionHeading icon={ListTree}>{s.title}</SectionHeading>
          {s.rows.map(([label, value]) => (
            <PropertyRow key={label} label={label} value={value} />
          ))}
          {s.note && (
            <div className="mt-2">
              <Note text={s.note} />
            </div>
          )}
        </Section>
      ))}
      <Section>
        <SectionHeading icon={Tag}>Selector</SectionHeading>
        <KeyValueChips map={stringMap(row, 'selector')} empty={view.selectorEmpty} />
      </Section>
      <Section>
        <SectionHeading icon={Boxes}>Images</SectionHeading>
        <Images images={strList(row, 'images')} />
      </Section>
      {Object.keys(labels).length > 0 && (
        <Section testId="workload-labels">
          <SectionHeading icon={Tag}>Labels</SectionHeading>
          <KeyValueChips map={labels} limit={LABEL_CHIPS_SHOWN} />
        </Section>
      )}
      <AnnotationsBlock annotations={stringMap(row, 'annotations')} />
    </div>
  );
}
