import { BookKey, FileCode2, KeyRound, ShieldCheck, UserRound, Users, type LucideIcon } from 'lucide-react';
import type { SummaryRow } from '@/lib/engine-api';
import {
  accessBadge,
  automountText,
  crdVersions,
  ruleLines,
  subjectText,
  versionChipText,
  type PolicyRule,
  type Subject,
} from '../lib/config-access-view';
import { records, str, strList, type Row } from '../lib/row-fields';
import { Chip, TextChips } from './chips';
import { LabelsSummary } from './labels-summary';
import { ResourceFrame } from './resource-frame';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

export type AccessKind =
  'ServiceAccount' | 'Role' | 'ClusterRole' | 'RoleBinding' | 'ClusterRoleBinding' | 'CustomResourceDefinition';

export interface AccessPanelProps {
  kind: AccessKind;
  row: SummaryRow;
  // The inspector record's status text.
  status: string;
}

const kindIcons: Record<AccessKind, LucideIcon> = {
  ServiceAccount: UserRound,
  Role: ShieldCheck,
  ClusterRole: ShieldCheck,
  RoleBinding: BookKey,
  ClusterRoleBinding: BookKey,
  CustomResourceDefinition: FileCode2,
};

function ServiceAccountSection({ row }: { row: Row }) {
  const secrets = strList(row, 'secretNames');
  const pulls = strList(row, 'imagePullSecretNames');
  return (
    <>
      <TileGrid>
        <Tile label="Automount" value={automountText(row)} />
        <Tile label="Secrets" value={secrets.length} />
        <Tile label="Image pull secrets" value={pulls.length} />
      </TileGrid>
      <Section>
        <SectionHeading icon={KeyRound}>Secret references</SectionHeading>
        <TextChips items={secrets} empty="No projected secret references." />
      </Section>
      <Section>
        <SectionHeading icon={KeyRound}>Image pull secrets</SectionHeading>
        <TextChips items={pulls} empty="No image pull secrets." />
      </Section>
    </>
  );
}

function RbacSection({ kind, row }: { kind: string; row: Row }) {
  const rules = records<PolicyRule>(row, 'rules');
  const subjects = records<Subject>(row, 'subjects');
  return (
    <>
      <TileGrid>
        <Tile label="Kind" value={str(row, 'kind') || kind} />
        <Tile label="Role reference" value={str(row, 'roleRef')} />
        <Tile label="Rules" value={rules.length} />
        <Tile label="Subjects" value={subjects.length} />
      </TileGrid>
      {rules.length > 0 && (
        <Section testId="rbac-rules">
          <SectionHeading icon={ShieldCheck}>Rules</SectionHeading>
          <ul className="space-y-1.5">
            {rules.map((rule, i) => (
              <li key={i} className="rounded-md border border-border-subtle p-2 font-mono text-[11px]">
                {ruleLines(rule).map(([label, value]) => (
                  <div key={label} className="flex gap-2">
                    <span className="w-20 shrink-0 text-muted">{label}</span>
                    <span className="break-all">{value}</span>
                  </div>
                ))}
              </li>
            ))}
          </ul>
        </Section>
      )}
      {subjects.length > 0 && (
        <Section>
          <SectionHeading icon={Users}>Subjects</SectionHeading>
          <div className="flex flex-wrap gap-1.5">
            {subjects.map((s, i) => (
              <Chip key={i} tooltip={subjectText(s)}>
                {subjectText(s)}
              </Chip>
            ))}
          </div>
        </Section>
      )}
    </>
  );
}

function CrdSection({ row }: { row: Row }) {
  return (
    <>
      <TileGrid>
        <Tile label="Group" value={str(row, 'group')} />
        <Tile label="Kind" value={str(row, 'kind')} />
        <Tile label="Plural" value={str(row, 'plural')} />
        <Tile label="Scope" value={str(row, 'scope')} />
      </TileGrid>
      <Section>
        <SectionHeading icon={FileCode2}>Versions</SectionHeading>
        <TextChips items={crdVersions(row).map(versionChipText)} empty="—" />
      </Section>
    </>
  );
}

export function AccessPanel({ kind, row, status }: AccessPanelProps) {
  const r = row as Row;
  return (
    <ResourceFrame
      icon={kindIcons[kind] ?? ShieldCheck}
      heading={`${kind} detail`}
      status={status}
      variant={accessBadge(status)}
      namespace={str(r, 'namespace')}
      created={str(r, 'creationTimestamp')}
      testId="access-resource-overview"
    >
      {kind === 'ServiceAccount' && <ServiceAccountSection row={r} />}
      {kind === 'CustomResourceDefinition' && <CrdSection row={r} />}
      {kind !== 'ServiceAccount' && kind !== 'CustomResourceDefinition' && <RbacSection kind={kind} row={r} />}
      <LabelsSummary row={r} noLabels="No labels." />
    </ResourceFrame>
  );
}
