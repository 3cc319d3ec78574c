import { Tag } from 'lucide-react';
import { stringMap, type Row } from '../lib/row-fields';
import { KeyValueChips } from './chips';
import { Section, SectionHeading } from './section-heading';

// Labels and the number of annotations, when the object has either; the
// access panel also says when there are no labels.
export function LabelsSummary({ row, noLabels }: { row: Row; noLabels?: string }) {
  const labels = stringMap(row, 'labels');
  const annotations = Object.keys(stringMap(row, 'annotations')).length;
  const hasLabels = Object.keys(labels).length > 0;
  if (!hasLabels && annotations === 0) return null;
  return (
    <Section testId="labels-summary">
      <SectionHeading icon={Tag}>Labels</SectionHeading>
      <KeyValueChips map={labels} empty={noLabels} />
      {annotations > 0 && <p className="mt-2 text-[11px] text-muted">{annotations} annotations</p>}
    </Section>
  );
}
