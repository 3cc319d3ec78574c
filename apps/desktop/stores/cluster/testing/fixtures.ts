// Small engine answers for store tests.

export const context = (name: string, extra: Record<string, unknown> = {}) => ({
  name,
  cluster: `${name}-cluster`,
  server: `https://${name}.example:6443`,
  user: `${name}-user`,
  namespace: '',
  isCurrent: false,
  provider: 'kind',
  authType: 'token',
  ...extra,
});

export const contexts = (current: string, ...names: string[]) => ({
  currentContext: current,
  configPath: '/home/u/.lumavane/clusters',
  contexts: names.map((n) => context(n)),
});

export const pod = (namespace: string, name: string, status = 'Running') => ({
  name,
  namespace,
  status,
  ready: '1/1',
  restarts: 0,
  age: '1m',
  nodeName: 'node-a',
  containers: null,
});

export const list = (items: unknown[]) => ({ items, totalCount: items.length });

export const diagnosis = (contextName: string, status = 'connected', clusterAdmin = true) => ({
  clusterId: contextName,
  status,
  serverVersion: 'v1.34.4',
  latencyMs: 30,
  stages: {
    network: { name: 'network', passed: true, message: 'ok', latencyMs: 4 },
    tls: { name: 'tls', passed: true, message: 'ok', latencyMs: 12 },
    rbac: {
      name: 'rbac',
      passed: true,
      message: 'ok',
      latencyMs: 3,
      details: { clusterAdmin, listNamespaces: clusterAdmin },
    },
  },
});
