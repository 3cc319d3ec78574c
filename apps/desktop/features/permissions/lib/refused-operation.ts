// Turns an engine call the cluster refused into the RBAC operation it needed.

import type { PendingOperation } from '@/stores/permissions-store';

interface GroupTarget {
  resource: string;
  apiGroup?: string;
  namespaced: boolean;
}

export const forbiddenResourceMap: Record<string, GroupTarget> = {
  pods: { resource: 'pods', namespaced: true },
  deployments: { resource: 'deployments', apiGroup: 'apps', namespaced: true },
  replicasets: { resource: 'replicasets', apiGroup: 'apps', namespaced: true },
  statefulsets: { resource: 'statefulsets', apiGroup: 'apps', namespaced: true },
  daemonsets: { resource: 'daemonsets', apiGroup: 'apps', namespaced: true },
  jobs: { resource: 'jobs', apiGroup: 'batch', namespaced: true },
  cronjobs: { resource: 'cronjobs', apiGroup: 'batch', namespaced: true },
  services: { resource: 'services', namespaced: true },
  endpoints: { resource: 'endpoints', namespaced: true },
  ingresses: { resource: 'ingresses', apiGroup: 'networking.k8s.io', namespaced: true },
  networkpolicies: { resource: 'networkpolicies', apiGroup: 'networking.k8s.io', namespaced: true },
  gatewayresources: { resource: 'gateways', apiGroup: 'gateway.networking.k8s.io', namespaced: true },
  configmaps: { resource: 'configmaps', namespaced: true },
  secrets: { resource: 'secrets', namespaced: true },
  serviceaccounts: { resource: 'serviceaccounts', namespaced: true },
  persistentvolumes: { resource: 'persistentvolumes', namespaced: false },
  storageclasses: { resource: 'storageclasses', apiGroup: 'storage.k8s.io', namespaced: false },
  crds: { resource: 'customresourcedefinitions', apiGroup: 'apiextensions.k8s.io', namespaced: false },
};

const readActions = new Set([
  'yaml',
  'logs',
  'diagnose',
  'observability',
  'instances',
  'reveal',
  'editData',
  'hubbleFlows',
]);
const writeActions = new Set(['apply', 'trigger']);
// Sent as patches of the one field they change; scale through the scale
// sub-resource, as kubectl does.
const patchActions = new Set(['scale', 'restart', 'suspend', 'resume']);

// A text param that is not blank, trimmed.
function usable(params: unknown, key: string): string | undefined {
  if (typeof params !== 'object' || params === null) return undefined;
  const value = (params as Record<string, unknown>)[key];
  if (typeof value !== 'string') return undefined;
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
}

// Left out when absent, and for "all", which names no one namespace.
const namespaceOf = (params: unknown) => {
  const ns = usable(params, 'namespace');
  return ns === undefined || ns === 'all' ? undefined : ns;
};

// Members that are absent stay out of the record.
function compact(operation: PendingOperation): PendingOperation {
  return Object.fromEntries(Object.entries(operation).filter(([, v]) => v !== undefined)) as PendingOperation;
}

function genericOperation(method: string, params: unknown): PendingOperation | null {
  const resource = usable(params, 'resource');
  if (!resource) return null;
  const apiVersion = usable(params, 'apiVersion');
  const name = usable(params, 'name');
  const namespace = namespaceOf(params);
  const verb =
    method === 'resources.get'
      ? 'get'
      : method === 'resources.delete'
        ? 'delete'
        : method === 'resources.apply'
          ? name
            ? 'update'
            : 'create'
          : 'get';
  return compact({
    namespace,
    verb,
    apiGroup: apiVersion?.includes('/') ? apiVersion.slice(0, apiVersion.indexOf('/')) : undefined,
    resource,
    resourceName: name,
    clusterScoped: namespace === undefined,
  });
}

function verbOf(action: string): string | undefined {
  if (action === 'list' || action === 'events') return 'list';
  if (action === 'delete' || action === 'stop') return 'delete';
  if (action === 'exec') return 'create';
  if (readActions.has(action)) return 'get';
  if (writeActions.has(action)) return 'update';
  if (patchActions.has(action)) return 'patch';
  return undefined;
}

export function refusedOperation(method: string, params: unknown): PendingOperation | null {
  if (method.startsWith('resources.')) return genericOperation(method, params);
  const dot = method.indexOf('.');
  if (dot < 0) return null;
  const group = method.slice(0, dot);
  const target = Object.hasOwn(forbiddenResourceMap, group) ? forbiddenResourceMap[group] : undefined;
  const verb = verbOf(method.slice(dot + 1));
  if (!target || !verb) return null;
  const action = method.slice(dot + 1);
  const subresource =
    method === 'pods.logs' ? 'logs' : method === 'pods.exec' ? 'exec' : action === 'scale' ? 'scale' : undefined;
  return compact({
    namespace: target.namespaced ? namespaceOf(params) : undefined,
    verb,
    apiGroup: target.apiGroup,
    resource: target.resource,
    subresource,
    resourceName: usable(params, 'name') ?? usable(params, 'podName') ?? usable(params, 'serviceName'),
    clusterScoped: !target.namespaced,
  });
}

// The refused request in a few words, as the notice names it.
export function operationLine(operation: PendingOperation): string {
  const sub = operation.subresource ? `/${operation.subresource}` : '';
  const group = operation.apiGroup ? `.${operation.apiGroup}` : '';
  const name = operation.resourceName ? ` "${operation.resourceName}"` : '';
  const where = operation.namespace
    ? ` in namespace "${operation.namespace}"`
    : operation.clusterScoped
      ? ''
      : ' in all namespaces';
  return `${operation.verb} ${operation.resource}${group}${sub}${name}${where}`;
}
