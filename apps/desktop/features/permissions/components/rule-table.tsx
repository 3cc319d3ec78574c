import type { BindingEvidence, RuleEvidence } from '@/lib/engine-api';
import { StatusBadge } from '@/components/ui/status-badge';
import { bindingKey, bindingSubjects, ruleRow } from '../lib/permission-texts';

const columns = ['Scope', 'Role', 'Verbs', 'Resources', 'API groups'];

function Empty({ text }: { text: string }) {
  return <p className="rounded-md border border-dashed border-border px-3 py-2 text-[12px] text-muted">{text}</p>;
}

export function RuleTable({ rules, emptyText }: { rules: RuleEvidence[] | null; emptyText: string }) {
  if (!rules || rules.length === 0) return <Empty text={emptyText} />;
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

export function BindingList({
  bindings,
  emptyText = 'No matching RBAC bindings.',
}: {
  bindings: BindingEvidence[] | null;
  emptyText?: string;
}) {
  if (!bindings || bindings.length === 0) return <Empty text={emptyText} />;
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
