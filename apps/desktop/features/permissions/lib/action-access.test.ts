import { describe, expect, it } from 'vitest';
import type { ReportedRule, RulesReview } from '@/lib/engine-api';
import { actionNeeds, deniedReason, reviewAllows, type ActionNeed } from './action-access';

const rule = (
  verbs: string[],
  apiGroups: string[],
  resources: string[],
  resourceNames: string[] = [],
): ReportedRule => ({
  verbs,
  apiGroups,
  resources,
  resourceNames,
  nonResourceURLs: null,
});
const review = (rules: ReportedRule[], more: Partial<RulesReview> = {}): RulesReview => ({
  namespace: 'shop',
  rules,
  incomplete: false,
  ...more,
});

const patchScale: ActionNeed = {
  verb: 'patch',
  resource: 'deployments',
  apiGroup: 'apps',
  subresource: 'scale',
  name: 'web',
};
const deletePod: ActionNeed = { verb: 'delete', resource: 'pods', apiGroup: '', name: 'web-1' };
const createDeployment: ActionNeed = { verb: 'create', resource: 'deployments', apiGroup: 'apps' };

describe('whether the server rules allow an action', () => {
  it.each([
    ['everything', [rule(['*'], ['*'], ['*'])], patchScale, true],
    ['the exact sub-resource', [rule(['patch'], ['apps'], ['deployments/scale'])], patchScale, true],
    ['the scale of any resource', [rule(['patch'], ['apps'], ['*/scale'])], patchScale, true],
    ['the resource without its sub-resource', [rule(['patch'], ['apps'], ['deployments'])], patchScale, false],
    ['reading only', [rule(['get', 'list', 'watch'], ['apps'], ['deployments'])], createDeployment, false],
    ['another API group', [rule(['create'], [''], ['deployments'])], createDeployment, false],
    ['the core group', [rule(['delete'], [''], ['pods'])], deletePod, true],
    ['that object by name', [rule(['delete'], [''], ['pods'], ['web-1'])], deletePod, true],
    ['other objects by name', [rule(['delete'], [''], ['pods'], ['db-0'])], deletePod, false],
    ['named objects, for a create', [rule(['create'], ['apps'], ['deployments'], ['web'])], createDeployment, false],
  ])('a rule granting %s', (_, rules, need, allowed) => {
    expect(reviewAllows(review(rules), need)).toBe(allowed);
  });

  it.each([
    ['there is no review', undefined],
    ['the server calls its list incomplete', review([rule(['get'], [''], ['pods'])], { incomplete: true })],
    ['an authorizer failed', review([], { evaluationError: 'webhook: timeout' })],
  ])('cannot tell, and keeps the action, when %s', (_, given) => {
    expect(reviewAllows(given, deletePod)).toBeUndefined();
    expect(deniedReason(given, [deletePod], 'shop')).toBeUndefined();
  });

  it('lets an incomplete list still grant what it names', () => {
    expect(reviewAllows(review([rule(['delete'], [''], ['pods'])], { incomplete: true }), deletePod)).toBe(true);
  });

  it('names every refused request of an action and the namespace', () => {
    const readOnly = review([rule(['get', 'list', 'watch'], [''], ['pods'])]);
    expect(deniedReason(readOnly, actionNeeds('Pod', 'restart', 'web-1'), 'shop')).toBe(
      'Not permitted: the API server grants this identity no delete pods or create pods in namespace "shop".',
    );
    const both = [...actionNeeds('Pod', 'delete', 'web-1'), ...actionNeeds('Pod', 'delete', 'web-2')];
    expect(deniedReason(readOnly, both, 'shop')).toBe(
      'Not permitted: the API server grants this identity no delete pods in namespace "shop".',
    );
    const mayDelete = review([rule(['delete'], [''], ['pods'])]);
    expect(deniedReason(mayDelete, actionNeeds('Pod', 'restart', 'web-1'), 'shop')).toBe(
      'Not permitted: the API server grants this identity no create pods in namespace "shop".',
    );
  });
});

describe('the requests an action makes', () => {
  it.each([
    [
      'Deployment',
      'scale',
      [{ verb: 'patch', resource: 'deployments', apiGroup: 'apps', subresource: 'scale', name: 'x' }],
    ],
    ['StatefulSet', 'restart', [{ verb: 'patch', resource: 'statefulsets', apiGroup: 'apps', name: 'x' }]],
    ['Job', 'delete', [{ verb: 'delete', resource: 'jobs', apiGroup: 'batch', name: 'x' }]],
    ['CronJob', 'trigger', [{ verb: 'create', resource: 'jobs', apiGroup: 'batch' }]],
    ['CronJob', 'suspend', [{ verb: 'patch', resource: 'cronjobs', apiGroup: 'batch', name: 'x' }]],
    ['Pod', 'exec', [{ verb: 'create', resource: 'pods', apiGroup: '', subresource: 'exec', name: 'x' }]],
    ['Widget', 'delete', []],
  ] as const)('%s %s', (kind, action, needs) => {
    expect(actionNeeds(kind, action, 'x')).toEqual(needs);
  });
});
