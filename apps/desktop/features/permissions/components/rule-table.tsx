import type { BindingEvidence, ReportedRule, RuleEvidence } from '@/lib/engine-api';
import { StatusBadge } from '@/components/ui/status-badge';
import { bindingKey, bindingSubjects, reportedRuleRow, ruleRow } from '../lib/permission-texts';

const columns = ['Scope', 'Role', 'Verbs', 'Resources', 'API groups'];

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
  return (
    <div className="overflow-x-auto rounded-md border border-border">
      <table className="w-full text-left text-[12px]">
        <thead className="bg-surface-active text-[11px] text-muted">
          <tr>
            {columns.map((c) => (
              <th key={c} className="px-2 py-1.5 font-medium">
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rules.map(ruleRow).map((row) => (
            <tr key={row.key} data-testid="permissions-rule-row" className="border-t border-border">
              <td className="px-2 py-1.5">{row.scope}</td>
              <td className="px-2 py-1.5 font-mono">{row.role}</td>
              <td className="px-2 py-1.5 font-mono">{row.verbs}</td>
              <td className="px-2 py-1.5 font-mono">{row.resources}</td>
              <td className="px-2 py-1.5 text-muted">{row.apiGroups}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

const reportedColumns = ['Verbs', 'Resources', 'API groups'];

// The rules as the cluster reports them: no binding or role behind them.
export function ReportedRuleTable({ rules, emptyText }: { rules: ReportedRule[] | null; emptyText: string }) {
  if (!rules || rules.length === 0) return <Empty text={emptyText} />;
  return (
    <div className="overflow-x-auto rounded-md border border-border">
      <table className="w-full text-left text-[12px]">
        <thead className="bg-surface-active text-[11px] text-muted">
          <tr>
            {reportedColumns.map((c) => (
              <th key={c} className="px-2 py-1.5 font-medium">
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rules.map(reportedRuleRow).map((row) => (
            <tr key={row.key} data-testid="permissions-server-rule-row" className="border-t border-border">
              <td className="px-2 py-1.5 font-mono">{row.verbs}</td>
              <td className="px-2 py-1.5 font-mono">{row.resources}</td>
              <td className="px-2 py-1.5 text-muted">{row.apiGroups}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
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
