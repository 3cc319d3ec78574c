import { describe, expect, it } from 'vitest';
import type { EffectivePermissions, RuleEvidence, RulesReview } from '@/lib/engine-api';
import {
  bindingSubjects,
  blankForm,
  isCurrentIdentity,
  operationOf,
  ownRulesNamespace,
  parseGroups,
  reportedRuleRow,
  ruleRow,
  summaryEmptyTexts,
} from './lib/permission-texts';
import { refusedOperation } from './lib/refused-operation';

const rule = (over: Partial<RuleEvidence>): RuleEvidence => ({
  verbs: ['get'],
  apiGroups: [''],
  resources: ['pods'],
  resourceNames: [],
  nonResourceURLs: [],
  scope: 'namespace',
  namespace: 'shop',
  bindingKind: 'RoleBinding',
  bindingName: 'readers',
  roleKind: 'Role',
  roleName: 'reader',
  ruleIndex: 0,
  ...over,
});

describe('refused calls as RBAC operations', () => {
  it.each([
    [
      'resources.apply',
      { resource: 'deployments', apiVersion: 'apps/v1', name: 'web', namespace: 'shop' },
      {
        namespace: 'shop',
        verb: 'update',
        apiGroup: 'apps',
        resource: 'deployments',
        resourceName: 'web',
        clusterScoped: false,
      },
    ],
    [
      'resources.apply',
      { resource: 'configmaps', apiVersion: 'v1' },
      { verb: 'create', resource: 'configmaps', clusterScoped: true },
    ],
    [
      'resources.delete',
      { resource: 'pods', name: ' p ', namespace: 'all' },
      { verb: 'delete', resource: 'pods', resourceName: 'p', clusterScoped: true },
    ],
    [
      'pods.logs',
      { podName: 'web-1', namespace: 'shop' },
      {
        namespace: 'shop',
        verb: 'get',
        resource: 'pods',
        subresource: 'logs',
        resourceName: 'web-1',
        clusterScoped: false,
      },
    ],
    [
      'pods.exec',
      { podName: 'web-1', namespace: 'shop' },
      {
        namespace: 'shop',
        verb: 'create',
        resource: 'pods',
        subresource: 'exec',
        resourceName: 'web-1',
        clusterScoped: false,
      },
    ],
    [
      'crds.list',
      { namespace: 'shop' },
      { verb: 'list', apiGroup: 'apiextensions.k8s.io', resource: 'customresourcedefinitions', clusterScoped: true },
    ],
    ['secrets.list', { namespace: 'all' }, { verb: 'list', resource: 'secrets', clusterScoped: false }],
    [
      'services.yaml',
      { serviceName: 'web', namespace: 'shop' },
      { namespace: 'shop', verb: 'get', resource: 'services', resourceName: 'web', clusterScoped: false },
    ],
    [
      'deployments.scale',
      { name: 'web', namespace: 'shop' },
      {
        namespace: 'shop',
        verb: 'patch',
        apiGroup: 'apps',
        resource: 'deployments',
        subresource: 'scale',
        resourceName: 'web',
        clusterScoped: false,
      },
    ],
    [
      'cronjobs.suspend',
      { name: 'nightly', namespace: 'shop' },
      {
        namespace: 'shop',
        verb: 'patch',
        apiGroup: 'batch',
        resource: 'cronjobs',
        resourceName: 'nightly',
        clusterScoped: false,
      },
    ],
    [
      'gatewayresources.list',
      { namespace: '' },
      { verb: 'list', apiGroup: 'gateway.networking.k8s.io', resource: 'gateways', clusterScoped: false },
    ],
  ])('%s %j', (method, params, expected) => {
    expect(refusedOperation(method, params)).toEqual(expected);
  });

  it.each([
    ['networking.counts', {}],
    ['handshake', {}],
    ['pods.frobnicate', {}],
    ['resources.get', { resource: '  ' }],
    ['constructor.list', {}],
  ])('%s yields none', (method, params) => {
    expect(refusedOperation(method, params)).toBeNull();
  });
});

describe('the operation a check sends', () => {
  it('sends no resource with a non-resource URL, and no namespace for a cluster-scoped request', () => {
    const form = { ...blankForm('shop'), nonResourceURL: ' /healthz ', clusterScoped: true, apiGroup: '  ' };
    expect(operationOf(form)).toEqual({ verb: 'get', nonResourceURL: '/healthz', clusterScoped: true });
  });

  it('trims the fields and leaves empty ones out', () => {
    expect(operationOf({ ...blankForm(' shop '), resourceName: ' web-1 ' })).toEqual({
      namespace: 'shop',
      verb: 'get',
      resource: 'pods',
      resourceName: 'web-1',
      clusterScoped: false,
    });
  });
});

describe('row texts', () => {
  it.each([
    [
      rule({}),
      {
        scope: 'shop · RoleBinding readers',
        role: 'Role/reader',
        verbs: 'get',
        resources: 'pods',
        apiGroups: 'groups: core',
      },
    ],
    [
      rule({ scope: 'cluster', resources: [], nonResourceURLs: ['/healthz', '/metrics'], apiGroups: [], verbs: [] }),
      { scope: 'Cluster · RoleBinding readers', verbs: '—', resources: '/healthz, /metrics', apiGroups: 'core API' },
    ],
    [
      rule({ namespace: undefined, resources: null, resourceNames: ['a', 'b'] }),
      { scope: 'Namespace · RoleBinding readers', resources: '— · names: a, b' },
    ],
    [rule({ apiGroups: ['apps', 'batch'] }), { apiGroups: 'groups: apps, batch' }],
    [rule({ apiGroups: ['', 'apps'] }), { apiGroups: 'groups: core, apps' }],
  ])('rule %#', (evidence, expected) => {
    expect(ruleRow(evidence)).toMatchObject(expected);
  });

  it.each([
    [
      { verbs: ['get', 'list'], apiGroups: [''], resources: ['pods'], resourceNames: null, nonResourceURLs: null },
      { verbs: 'get, list', resources: 'pods', apiGroups: 'groups: core' },
    ],
    [
      { verbs: ['get'], apiGroups: null, resources: null, resourceNames: null, nonResourceURLs: ['/healthz'] },
      { resources: '/healthz', apiGroups: 'non-resource URLs' },
    ],
    [
      { verbs: ['get'], apiGroups: [], resources: ['configmaps'], resourceNames: ['settings'], nonResourceURLs: [] },
      { resources: 'configmaps · names: settings', apiGroups: 'core API' },
    ],
  ])('rule the cluster reports %#', (reported, expected) => {
    expect(reportedRuleRow(reported, 0)).toMatchObject(expected);
  });

  it.each([
    ['shop', 'team', 'shop'],
    ['all', 'team', 'team'],
    ['all', '', 'default'],
    ['all', undefined, 'default'],
  ])('own rules asked with %s selected and context namespace %s: %s', (selected, contextNamespace, asked) => {
    expect(ownRulesNamespace(selected, contextNamespace)).toBe(asked);
  });

  it.each([
    [
      [
        { kind: 'ServiceAccount', name: 'ci', namespace: 'ops' },
        { kind: 'User', name: 'jane' },
      ],
      'subjects: ServiceAccount:ci/ops, User:jane',
    ],
    [null, 'subjects: —'],
  ])('binding subjects %#', (subjects, text) => {
    expect(bindingSubjects({ kind: 'RoleBinding', name: 'b', roleKind: 'Role', roleName: 'r', subjects })).toBe(text);
  });

  it('splits groups at commas and drops empty parts', () => {
    expect(parseGroups('dev, ops,')).toEqual(['dev', 'ops']);
  });

  it.each([
    [{ kind: 'User', name: 'jane', groups: ['a', 'b'] }, true],
    [{ kind: 'User', name: 'jane', groups: ['b', 'a'] }, false],
    [{ kind: 'Group', name: 'jane', groups: ['a', 'b'] }, false],
    [{ kind: 'User', name: 'joe', groups: ['a', 'b'] }, false],
  ] as const)('%j is the current identity: %s', (subject, expected) => {
    expect(
      isCurrentIdentity(
        { ...subject, groups: [...subject.groups] },
        { kind: 'User', name: 'jane', groups: ['a', 'b'] },
      ),
    ).toBe(expected);
  });
});

describe('the empty lists of the permissions summary', () => {
  const summary = (serverRules?: RulesReview): EffectivePermissions => ({
    subject: { kind: 'User', name: 'viewer' },
    clusterRules: [],
    namespaceRules: [],
    namespaces: [],
    bindings: [],
    warnings: ['Could not list ClusterRoleBindings'],
    generatedAt: '2026-01-01T10:00:00Z',
    ...(serverRules && { serverRules }),
  });
  const reported = { verbs: ['get'], apiGroups: [''], resources: ['pods'], resourceNames: null, nonResourceURLs: null };

  it.each([
    ['no review of its own', undefined, /^No namespaced access was found/, /^No matching RBAC bindings/],
    [
      'a review without rules',
      { namespace: 'default', rules: [], incomplete: false },
      /^No namespaced/,
      /^No matching/,
    ],
    [
      'rules the cluster reports',
      { namespace: 'default', rules: [reported, reported], incomplete: false },
      /cluster reports 2 rules for this identity in namespace "default"/,
      /^No binding that could be read names this subject; the cluster reports 2 rules/,
    ],
  ])('with %s', (_, review, namespaces, bindings) => {
    const texts = summaryEmptyTexts(summary(review));
    expect(texts.namespaces).toMatch(namespaces);
    expect(texts.bindings).toMatch(bindings);
    // The rule lists speak as the namespaces do: of what could be read.
    const readable = review?.rules?.length ? /could be read applies, but the cluster reports/ : /^No .* grants apply/;
    expect(texts.clusterRules).toMatch(readable);
    expect(texts.namespaceRules).toMatch(readable);
  });
});
