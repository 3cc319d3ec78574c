import type { BindingEvidence, ReportedRule, RuleEvidence } from '@/lib/engine-api';
import { StatusBadge } from '@/components/ui/status-badge';
import {
  bindingKey,
  bindingSubjects,
  reportedRuleRow,
  ruleRow,
  type ReportedRuleRow,
  type RuleRow,
} from '../lib/permission-texts';

export const INCOMPLETE_NOTE = 'This list may be incomplete: see the warnings above.';

// An empty list from a partial answer proves nothing, so it says so.
export function Empty({ text, incomplete = false }: { text: string; incomplete?: boolean }) {
  return (
    <div className="rounded-md border border-dashed border-border px-3 py-2 text-[12px] text-muted">
      <p>{text}</p>
      {incomplete ? (
        <p data-testid="permissions-incomplete" className="text-amber-700 dark:text-amber-400">
          {INCOMPLETE_NOTE}
        </p>
      ) : null}
    </div>
  );
}

// One column of a rule table: its heading, the row text it shows and how.
interface Column<Row> {
  title: string;
  text: (row: Row) => string;
  className: string;
}

function Table<Row extends { key: string }>({
  columns,
  rows,
  rowTestId,
}: {
  columns: Array<Column<Row>>;
  rows: Row[];
  rowTestId: string;
}) {
  return (
    <div className="overflow-x-auto rounded-md border border-border">
      <table className="w-full text-left text-[12px]">
        <thead className="bg-surface-active text-[11px] text-muted">
          <tr>
            {columns.map((c) => (
              <th key={c.title} className="px-2 py-1.5 font-medium">
                {c.title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key} data-testid={rowTestId} className="border-t border-border">
              {columns.map((c) => (
                <td key={c.title} className={`px-2 py-1.5 ${c.className}`}>
                  {c.text(row)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

const ruleTextColumns: Array<Column<ReportedRuleRow>> = [
  { title: 'Verbs', text: (r) => r.verbs, className: 'font-mono' },
  { title: 'Resources', text: (r) => r.resources, className: 'font-mono' },
  { title: 'API groups', text: (r) => r.apiGroups, className: 'text-muted' },
];

const evidenceColumns: Array<Column<RuleRow>> = [
  { title: 'Scope', text: (r) => r.scope, className: '' },
  { title: 'Role', text: (r) => r.role, className: 'font-mono' },
  ...ruleTextColumns,
];

export function RuleTable({
  rules,
  emptyText,
  incomplete,
}: {
  rules: RuleEvidence[] | null;
  emptyText: string;
  incomplete: boolean;
}) {
  if (!rules || rules.length === 0) return <Empty text={emptyText} incomplete={incomplete} />;
  return <Table columns={evidenceColumns} rows={rules.map(ruleRow)} rowTestId="permissions-rule-row" />;
}

// The rules as the cluster reports them: no binding or role behind them.
export function ReportedRuleTable({
  rules,
  emptyText,
  rowTestId = 'permissions-server-rule-row',
}: {
  rules: ReportedRule[] | null;
  emptyText: string;
  rowTestId?: string;
}) {
  if (!rules || rules.length === 0) return <Empty text={emptyText} />;
  return <Table columns={ruleTextColumns} rows={rules.map(reportedRuleRow)} rowTestId={rowTestId} />;
}

export function BindingList({
  bindings,
  emptyText = 'No matching RBAC bindings.',
  incomplete,
}: {
  bindings: BindingEvidence[] | null;
  emptyText?: string;
  incomplete: boolean;
}) {
  if (!bindings || bindings.length === 0) return <Empty text={emptyText} incomplete={incomplete} />;
  return (
    <ul className="flex flex-col gap-1">
      {bindings.map((b) => (
        <li
          key={bindingKey(b)}
          data-testid="permissions-binding"
          className="flex flex-wrap items-center gap-2 rounded-md border border-border px-2 py-1.5 text-[12px]"
        >
          <StatusBadge variant="muted" size="xs" label={b.kind} />
          <span className="font-medium">{b.name}</span>
          {b.namespace ? <span className="text-muted">ns: {b.namespace}</span> : null}
          <span className="font-mono text-muted">
            → {b.roleKind}/{b.roleName}
          </span>
          <span className="text-muted">{bindingSubjects(b)}</span>
        </li>
      ))}
    </ul>
  );
}
