// Custom resource definitions the browser tests apply: any kind with an open
// schema, and the Gateway API kinds the networking screens read.

export interface CrdNames {
  group: string;
  plural: string;
  kind: string;
  scope: 'Namespaced' | 'Cluster';
}

export const crdName = (c: Pick<CrdNames, 'group' | 'plural'>) => `${c.plural}.${c.group}`;

export const customResourceDefinition = (c: CrdNames, annotations: Record<string, string> = {}) => ({
  apiVersion: 'apiextensions.k8s.io/v1',
  kind: 'CustomResourceDefinition',
  metadata: { name: crdName(c), annotations },
  spec: {
    group: c.group,
    scope: c.scope,
    names: { plural: c.plural, kind: c.kind },
    versions: [
      {
        name: 'v1',
        served: true,
        storage: true,
        schema: { openAPIV3Schema: { type: 'object', 'x-kubernetes-preserve-unknown-fields': true } },
      },
    ],
  },
});

export const gatewayKinds = [
  { kind: 'GatewayClass', plural: 'gatewayclasses', scope: 'Cluster' },
  { kind: 'Gateway', plural: 'gateways', scope: 'Namespaced' },
  { kind: 'HTTPRoute', plural: 'httproutes', scope: 'Namespaced' },
  { kind: 'GRPCRoute', plural: 'grpcroutes', scope: 'Namespaced' },
] as const;

export const gatewayCrd = (k: (typeof gatewayKinds)[number]) =>
  customResourceDefinition(
    { group: 'gateway.networking.k8s.io', ...k },
    { 'api-approved.kubernetes.io': 'unapproved, test only' },
  );
