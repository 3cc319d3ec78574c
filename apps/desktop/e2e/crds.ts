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

const gatewayGroup = 'gateway.networking.k8s.io';

export const gatewayCrd = (k: (typeof gatewayKinds)[number]) =>
  customResourceDefinition({ group: gatewayGroup, ...k }, { 'api-approved.kubernetes.io': 'unapproved, test only' });

// The Gateway API definitions, for the files whose screens read them. Applied
// on the server, which makes or updates them in one step, so files running
// side by side do not race over making them; and never removed, since another
// file's objects of these kinds may be in use when one file ends.
export function installGatewayApi(kubectl: (input: string, ...args: string[]) => string): void {
  const items = gatewayKinds.map(gatewayCrd);
  kubectl(
    JSON.stringify({ apiVersion: 'v1', kind: 'List', items }),
    'apply',
    '--server-side',
    '--force-conflicts',
    '-f',
    '-',
  );
  kubectl(
    '',
    'wait',
    '--for=condition=Established',
    '--timeout=60s',
    ...gatewayKinds.map((k) => `crd/${crdName({ group: gatewayGroup, plural: k.plural })}`),
  );
}
