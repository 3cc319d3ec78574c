// Whether the identity may take an action, told from the rules the API
// server reports for it in a namespace (its SelfSubjectRulesReview). Where
// the server cannot say, the answer is unknown and the action stays offered.

import type { ReportedRule, RulesReview } from '@/lib/engine-api';
import { kindSpec } from '@/lib/resources/resource-kinds';

export interface ActionNeed {
  verb: string;
  resource: string;
  apiGroup?: string;
  subresource?: string;
  // The object acted on; none for a create.
  name?: string;
}

// A kind's resource and API group, from the editor's kind table.
function resourceOf(kind: string): { resource: string; apiGroup: string } | undefined {
  const spec = kindSpec(kind);
  if (!spec) return undefined;
  const slash = spec.apiVersion.indexOf('/');
  return { resource: spec.resource, apiGroup: slash < 0 ? '' : spec.apiVersion.slice(0, slash) };
}

export type KindAction = 'create' | 'scale' | 'restart' | 'delete' | 'suspend' | 'resume' | 'trigger' | 'exec';

// The requests an action makes, as the engine sends them: scale through the
// scale sub-resource, a rollout restart and a schedule switch as patches, a
// pod restart as a delete and a create of its copy, a trigger as a new Job.
export function actionNeeds(kind: string, action: KindAction, name?: string): ActionNeed[] {
  const target = resourceOf(kind);
  if (!target) return [];
  const on = { ...target, ...(name !== undefined && { name }) };
  switch (action) {
    case 'create':
      return [{ ...target, verb: 'create' }];
    case 'scale':
      return [{ ...on, verb: 'patch', subresource: 'scale' }];
    case 'restart':
      return kind === 'Pod'
        ? [
            { ...on, verb: 'delete' },
            { ...target, verb: 'create' },
          ]
        : [{ ...on, verb: 'patch' }];
    case 'suspend':
    case 'resume':
      return [{ ...on, verb: 'patch' }];
    case 'delete':
      return [{ ...on, verb: 'delete' }];
    case 'trigger':
      return [{ ...resourceOf('Job')!, verb: 'create' }];
    case 'exec':
      return [{ ...on, verb: 'create', subresource: 'exec' }];
  }
}

const has = (list: string[] | null | undefined, value: string) => (list ?? []).some((v) => v === value || v === '*');

// RBAC's own matching: "*" covers every resource and sub-resource, "*/scale"
// the scale of any resource; a rule naming objects covers only those.
function grants(rule: ReportedRule, need: ActionNeed): boolean {
  if (!has(rule.verbs, need.verb) || !has(rule.apiGroups, need.apiGroup ?? '')) return false;
  const full = need.subresource ? `${need.resource}/${need.subresource}` : need.resource;
  const resources = rule.resources ?? [];
  const covered = resources.some(
    (r) => r === '*' || r === full || (!!need.subresource && r === `*/${need.subresource}`),
  );
  if (!covered) return false;
  const names = rule.resourceNames ?? [];
  return names.length === 0 || (need.name !== undefined && names.includes(need.name));
}

// True or false where the review says; undefined where it cannot (no
// review, or one the server calls incomplete that grants nothing).
export function reviewAllows(review: RulesReview | undefined, need: ActionNeed): boolean | undefined {
  if (!review) return undefined;
  if ((review.rules ?? []).some((rule) => grants(rule, need))) return true;
  return review.incomplete || !!review.evaluationError ? undefined : false;
}

const needText = (need: ActionNeed) =>
  `${need.verb} ${need.resource}${need.apiGroup ? `.${need.apiGroup}` : ''}${need.subresource ? `/${need.subresource}` : ''}`;

// Why the action is not offered, or undefined when it is (allowed or not known).
export function deniedReason(review: RulesReview | undefined, needs: ActionNeed[], namespace: string) {
  const refused = needs.filter((need) => reviewAllows(review, need) === false);
  if (refused.length === 0) return undefined;
  return `Not permitted: the API server grants this identity no ${[...new Set(refused.map(needText))].join(' or ')} in namespace "${namespace}".`;
}
