import { TriangleAlert } from 'lucide-react';
import { StatusBadge } from '@/components/ui/status-badge';
import { Tooltip } from '@/components/ui/tooltip';
import type { AccessDecision, EffectivePermissions, RulesReview } from '@/lib/engine-api';
import { cn } from '@/lib/cn';
import { subjectLine, summaryEmptyTexts } from '../lib/permission-texts';
import { BindingList, Empty, ReportedRuleTable, RuleTable } from './rule-table';

function Heading({ children }: { children: React.ReactNode }) {
  return <h3 className="text-[12px] font-semibold">{children}</h3>;
}

// A partial answer says so before anything that looks like a clean "none".
function Warnings({ title, warnings }: { title: string; warnings: string[] | null }) {
  if (!warnings || warnings.length === 0) return null;
  return (
    <div
      data-testid="permissions-warnings"
      className="flex flex-col gap-1 rounded-md border border-amber-500/30 bg-amber-500/10 p-3 text-[12px] text-amber-700 dark:text-amber-300"
    >
      <div className="flex items-center gap-1.5 font-semibold">
        <TriangleAlert className="size-3.5" />
        {title}
      </div>
      {warnings.map((w) => (
        <div key={w}>{w}</div>
      ))}
    </div>
  );
}

const timeOfDay = (iso: string) => {
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? '' : at.toLocaleTimeString();
};

export const SELF_REVIEW = 'SelfSubjectAccessReview';

// What the cluster itself says the current identity may do: the answer that
// stands when the RBAC objects behind it cannot be read.
function ServerRules({ review }: { review: RulesReview }) {
  return (
    <div data-testid="permissions-server-rules" className="flex flex-col gap-2">
      <Heading>Rules the cluster reports for this identity in {review.namespace || 'the namespace'}</Heading>
      {review.incomplete ? (
        <p className="text-[12px] text-amber-700 dark:text-amber-400">
          The cluster says this list is incomplete: an authorizer could not list its rules.
        </p>
      ) : null}
      {review.evaluationError ? (
        <p className="text-[12px] text-rose-600 dark:text-rose-400">{review.evaluationError}</p>
      ) : null}
      <ReportedRuleTable rules={review.rules} emptyText="The cluster reports no rules for this identity here." />
    </div>
  );
}

export function EffectivePanel({ effective }: { effective: EffectivePermissions }) {
  const rules = (effective.clusterRules?.length ?? 0) + (effective.namespaceRules?.length ?? 0);
  const groups = effective.subject.groups ?? [];
  const namespaces = effective.namespaces ?? [];
  const incomplete = (effective.warnings?.length ?? 0) > 0;
  const empty = summaryEmptyTexts(effective);
  return (
    <section
      data-testid="permissions-effective"
      className="flex flex-col gap-3 rounded-xl border border-border bg-surface p-4"
    >
      <header className="flex flex-wrap items-center gap-2">
        <h2 className="text-[14px] font-semibold">Effective permissions</h2>
        <StatusBadge variant="muted" label={`${effective.bindings?.length ?? 0} bindings`} />
        <StatusBadge variant="muted" label={`${rules} rules`} />
        <span className="ml-auto text-[11px] text-muted">{timeOfDay(effective.generatedAt)}</span>
      </header>
      <div className="text-[12px]">
        <div className="text-[11px] text-muted">Subject</div>
        <div className="font-mono">{subjectLine(effective.subject)}</div>
        {groups.length > 0 ? <div className="text-[11px] text-muted">groups: {groups.join(', ')}</div> : null}
      </div>
      <Warnings title="Evaluation warnings" warnings={effective.warnings} />
      {effective.serverRules ? <ServerRules review={effective.serverRules} /> : null}
      <Heading>Namespace access</Heading>
      {namespaces.length === 0 ? (
        <Empty text={empty.namespaces} incomplete={incomplete} />
      ) : (
        <div className="flex flex-wrap gap-1.5">
          {namespaces.map((n) => (
            <Tooltip key={n.namespace} content={`verbs: ${(n.verbs ?? []).join(', ')}`}>
              <span className="rounded-full border border-border bg-background px-2 py-0.5 font-mono text-[11px]">
                {n.namespace}
                {n.clusterWide ? ' · cluster-wide' : ''} <span className="text-muted">{n.ruleCount} rules</span>
              </span>
            </Tooltip>
          ))}
        </div>
      )}
      <Heading>Cluster-wide rules</Heading>
      <RuleTable rules={effective.clusterRules} emptyText={empty.clusterRules} incomplete={incomplete} />
      <Heading>Namespaced rules</Heading>
      <RuleTable rules={effective.namespaceRules} emptyText={empty.namespaceRules} incomplete={incomplete} />
      <Heading>Matching bindings</Heading>
      <BindingList bindings={effective.bindings} emptyText={empty.bindings} incomplete={incomplete} />
    </section>
  );
}

// Allowed, denied, or (no answer at all) unknown.
const verdicts = {
  allowed: {
    title: 'Operation allowed',
    badge: 'allowed',
    variant: 'healthy',
    tint: 'border-emerald-500/30 bg-emerald-500/10',
  },
  denied: {
    title: 'Operation denied',
    badge: 'denied',
    variant: 'critical',
    tint: 'border-rose-500/30 bg-rose-500/10',
  },
  unknown: {
    title: 'Cannot tell',
    badge: 'unknown',
    variant: 'warning',
    tint: 'border-amber-500/30 bg-amber-500/10',
  },
} as const;

export function DecisionPanel({ decision }: { decision: AccessDecision }) {
  const { allowed, sar, missingRule, refused } = decision;
  const incomplete = (decision.warnings?.length ?? 0) > 0;
  const verdict = verdicts[allowed === undefined ? 'unknown' : allowed ? 'allowed' : 'denied'];
  return (
    <section
      data-testid="permissions-decision"
      className="flex flex-col gap-3 rounded-xl border border-border bg-surface"
    >
      <header className={cn('flex items-center gap-2 rounded-t-xl border-b px-4 py-3', verdict.tint)}>
        <div className="flex-1">
          <div className="text-[14px] font-semibold">{verdict.title}</div>
          <div className="font-mono text-[11px] text-muted">reason: {decision.reason}</div>
        </div>
        <StatusBadge variant={verdict.variant} label={verdict.badge} />
      </header>
      <div className="flex flex-col gap-3 px-4 pb-4">
        <p className="text-[12px]">{decision.summary}</p>
        {refused && refused.length > 0 ? (
          <div data-testid="permissions-refused" className="flex flex-col gap-1 text-[12px]">
            <Heading>Refused by the cluster</Heading>
            {refused.map((r) => (
              <div key={r} className="font-mono text-[11px] break-words text-amber-700 dark:text-amber-300">
                {r}
              </div>
            ))}
          </div>
        ) : null}
        {missingRule ? (
          <div data-testid="permissions-missing-rule" className="flex flex-col gap-1">
            <Heading>Missing rule</Heading>
            <ReportedRuleTable rules={[missingRule]} emptyText="" rowTestId="permissions-missing-rule-row" />
          </div>
        ) : null}
        {sar ? (
          <div className="flex flex-col gap-1 rounded-md border border-border p-3 text-[12px]">
            <div className="flex items-center gap-2">
              <span className="font-medium">{sar.kind || 'SubjectAccessReview'}</span>
              <StatusBadge variant={sar.allowed ? 'healthy' : 'critical'} label={sar.allowed ? 'allowed' : 'denied'} />
              <StatusBadge
                variant={sar.authoritative ? 'muted' : 'warning'}
                label={sar.authoritative ? 'authoritative' : 'advisory only'}
              />
            </div>
            {sar.kind === SELF_REVIEW ? (
              <div className="text-muted">Asked by the current identity about itself.</div>
            ) : null}
            {sar.reason ? <div className="text-muted">{sar.reason}</div> : null}
            {sar.evaluationError ? <div className="text-rose-600 dark:text-rose-400">{sar.evaluationError}</div> : null}
          </div>
        ) : null}
        <Warnings title="Warnings" warnings={decision.warnings} />
        <Heading>Matched rules ({decision.matchedRules?.length ?? 0})</Heading>
        <RuleTable
          rules={decision.matchedRules}
          emptyText="No RBAC rule matched this operation."
          incomplete={incomplete}
        />
        <Heading>Matched bindings ({decision.matchedBindings?.length ?? 0})</Heading>
        <BindingList
          bindings={decision.matchedBindings}
          emptyText="No binding attaches this subject to a matching role."
          incomplete={incomplete}
        />
      </div>
    </section>
  );
}
