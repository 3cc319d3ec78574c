// How a part the engine could not read is named on screen: what could not
// be read, and why in the explanation catalogue's words.

import type { UnreadPart } from '@/lib/engine-api';
import { explainError, type ExplanationId } from './explain-error';

const labels: Readonly<Record<string, string>> = {
  nodes: 'nodes',
  pods: 'pods',
  nodePods: 'the pods of every namespace',
  events: 'events',
  deployments: 'deployments',
  replicaSets: 'replica sets',
  statefulSets: 'stateful sets',
  daemonSets: 'daemon sets',
  jobs: 'jobs',
  cronJobs: 'cron jobs',
  services: 'services',
  endpoints: 'endpoints',
  ingresses: 'ingresses',
  gatewayResources: 'Gateway API resources',
  networkPolicies: 'network policies',
  ciliumPolicies: 'Cilium policies',
  ciliumEndpoints: 'Cilium endpoints',
  configMaps: 'config maps',
  secrets: 'secrets',
  persistentVolumes: 'persistent volumes',
  storageClasses: 'storage classes',
  serviceAccounts: 'service accounts',
  roles: 'roles',
  clusterRoles: 'cluster roles',
  roleBindings: 'role bindings',
  clusterRoleBindings: 'cluster role bindings',
  crds: 'custom resource definitions',
};

export const unreadLabel = (name: string): string => labels[name] ?? name;

export interface UnreadText {
  id: ExplanationId;
  // "Not allowed to read nodes", "Could not read jobs".
  title: string;
  // The catalogue's title for the failure.
  reason: string;
  // The server's own words.
  message: string;
}

export function unreadText(part: UnreadPart): UnreadText {
  const explanation = explainError({ code: part.code, message: part.message });
  const what = unreadLabel(part.name);
  return {
    id: explanation.id,
    title: explanation.id === 'forbidden' ? `Not allowed to read ${what}` : `Could not read ${what}`,
    reason: explanation.title,
    message: part.message,
  };
}

export const unreadPart = (parts: readonly UnreadPart[] | undefined, name: string): UnreadPart | undefined =>
  parts?.find((p) => p.name === name);

// A time of the engine's as the screens show it ("14:05:09, 1 Mar").
export function readTime(text: string | undefined): string {
  const t = text ? Date.parse(text) : NaN;
  if (Number.isNaN(t)) return text ?? '-';
  return new Date(t).toLocaleString(undefined, {
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
}
