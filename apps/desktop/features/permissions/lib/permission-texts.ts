// The Permissions Checker's pure rules: subjects, the operation form and the
// texts of its rule and binding rows.

import type {
  AccessOperation,
  AccessSubject,
  BindingEvidence,
  CurrentIdentity,
  EffectivePermissions,
  ReportedRule,
  RuleEvidence,
} from '@/lib/engine-api';

export const NO_CONTEXT = 'No Kubernetes context is selected.';

export const defaultSubject = (currentNamespace: string): AccessSubject => ({
  kind: 'ServiceAccount',
  name: 'default',
  namespace: currentNamespace === 'all' ? 'default' : currentNamespace,
});

export const identitySubject = (identity: CurrentIdentity): AccessSubject => ({
  ...identity,
  kind: 'User',
  groups: identity.groups ?? [],
});

export function isCurrentIdentity(subject: AccessSubject, identity: AccessSubject | null): boolean {
  if (!identity || subject.kind !== 'User' || subject.name !== identity.name) return false;
  const mine = subject.groups ?? [];
  const theirs = identity.groups ?? [];
  return mine.length === theirs.length && mine.every((g, i) => g === theirs[i]);
}

export const parseGroups = (text: string): string[] =>
  text
    .split(',')
    .map((g) => g.trim())
    .filter((g) => g !== '');

export function subjectLine(subject: AccessSubject): string {
  if (subject.kind === 'ServiceAccount') return `ServiceAccount ${subject.namespace ?? ''}/${subject.name}`;
  return `${subject.kind} ${subject.name}`;
}

// Where the cluster is asked for the user's own rules: the selected
// namespace, or the context's own while "all" is selected.
export const ownRulesNamespace = (currentNamespace: string, contextNamespace: string | undefined): string =>
  currentNamespace !== 'all' ? currentNamespace : contextNamespace || 'default';

export const formNamespace = (subject: AccessSubject): string =>
  subject.kind === 'ServiceAccount' && subject.namespace ? subject.namespace : 'default';

export interface OperationForm {
  namespace: string;
  verb: string;
  resource: string;
  apiGroup: string;
  subresource: string;
  resourceName: string;
  nonResourceURL: string;
  clusterScoped: boolean;
}

export const checkVerbs = ['get', 'list', 'watch', 'create', 'update', 'patch', 'delete', 'deletecollection'] as const;

export const blankForm = (namespace: string): OperationForm => ({
  namespace,
  verb: 'get',
  resource: 'pods',
  apiGroup: '',
  subresource: '',
  resourceName: '',
  nonResourceURL: '',
  clusterScoped: false,
});

export const formFromOperation = (
  operation: Partial<AccessOperation> & { clusterScoped: boolean },
  namespace: string,
): OperationForm => ({
  namespace: operation.namespace || namespace,
  verb: operation.verb || 'get',
  resource: operation.resource ?? '',
  apiGroup: operation.apiGroup ?? '',
  subresource: operation.subresource ?? '',
  resourceName: operation.resourceName ?? '',
  nonResourceURL: operation.nonResourceURL ?? '',
  clusterScoped: operation.clusterScoped,
});

export const canCheck = (form: OperationForm): boolean =>
  form.nonResourceURL.trim() !== '' || form.resource.trim() !== '';

const given = (text: string): string | undefined => text.trim() || undefined;

// A non-resource URL asks about a path, so no resource goes with it.
export function operationOf(form: OperationForm): AccessOperation {
  const nonResourceURL = given(form.nonResourceURL);
  const operation: AccessOperation = {
    namespace: form.clusterScoped ? undefined : given(form.namespace),
    verb: form.verb,
    apiGroup: given(form.apiGroup),
    resource: nonResourceURL ? undefined : given(form.resource),
    subresource: given(form.subresource),
    resourceName: given(form.resourceName),
    nonResourceURL,
    clusterScoped: form.clusterScoped,
  };
  return Object.fromEntries(Object.entries(operation).filter(([, v]) => v !== undefined)) as AccessOperation;
}

const joined = (list: string[] | null | undefined) => (list ?? []).join(', ');

export interface RuleRow {
  key: string;
  scope: string;
  role: string;
  verbs: string;
  resources: string;
  apiGroups: string;
}

function ruleTexts(rule: ReportedRule): Pick<RuleRow, 'verbs' | 'resources' | 'apiGroups'> {
  const resources = joined(rule.resources) || joined(rule.nonResourceURLs) || '—';
  const names = joined(rule.resourceNames);
  // The core group is the empty name, which reads as nothing.
  const groups = (rule.apiGroups ?? []).map((g) => g || 'core');
  return {
    verbs: joined(rule.verbs) || '—',
    resources: names ? `${resources} · names: ${names}` : resources,
    apiGroups: groups.length > 0 ? `groups: ${joined(groups)}` : 'core API',
  };
}

export function ruleRow(rule: RuleEvidence): RuleRow {
  const where = rule.scope === 'cluster' ? 'Cluster' : rule.namespace || 'Namespace';
  return {
    key: `${rule.bindingKind}/${rule.bindingName}/${rule.ruleIndex}`,
    scope: `${where} · ${rule.bindingKind} ${rule.bindingName}`,
    role: `${rule.roleKind}/${rule.roleName}`,
    ...ruleTexts(rule),
  };
}

export type ReportedRuleRow = Pick<RuleRow, 'key' | 'verbs' | 'resources' | 'apiGroups'>;

// The server names no binding or role; a path rule has no API group.
export function reportedRuleRow(rule: ReportedRule, index: number): ReportedRuleRow {
  const texts = ruleTexts(rule);
  const path = (rule.resources ?? []).length === 0 && (rule.nonResourceURLs ?? []).length > 0;
  return { key: String(index), ...texts, apiGroups: path ? 'non-resource URLs' : texts.apiGroups };
}

export const bindingKey = (b: BindingEvidence): string => `${b.kind}/${b.namespace ?? ''}/${b.name}`;

export function bindingSubjects(binding: BindingEvidence): string {
  const subjects = (binding.subjects ?? []).map((s) => `${s.kind}:${s.name}${s.namespace ? `/${s.namespace}` : ''}`);
  return `subjects: ${subjects.length > 0 ? subjects.join(', ') : '—'}`;
}

// What an empty list of the summary says. Where the cluster reports rules
// for the identity, an empty list of bindings or namespaces only means that
// what grants them could not be read, never that nothing does.
export interface SummaryEmptyTexts {
  namespaces: string;
  clusterRules: string;
  namespaceRules: string;
  bindings: string;
}

export function summaryEmptyTexts(effective: EffectivePermissions): SummaryEmptyTexts {
  const reported = effective.serverRules?.rules?.length ?? 0;
  if (reported === 0) {
    return {
      namespaces: 'No namespaced access was found. Cluster-scoped rules may still apply.',
      clusterRules: 'No cluster-scoped grants apply to this subject.',
      namespaceRules: 'No namespaced grants apply to this subject.',
      bindings: 'No matching RBAC bindings.',
    };
  }
  const where = effective.serverRules?.namespace ? ` in namespace "${effective.serverRules.namespace}"` : '';
  const rules = `the cluster reports ${reported} rules for this identity${where} (above)`;
  return {
    namespaces: `No binding that could be read gives namespaced access, but ${rules}.`,
    clusterRules: `No cluster-scoped grant that could be read applies, but ${rules}.`,
    namespaceRules: `No namespaced grant that could be read applies, but ${rules}.`,
    bindings: `No binding that could be read names this subject; the cluster reports ${reported} rules for it${where}, so the bindings that grant them could not all be read.`,
  };
}
