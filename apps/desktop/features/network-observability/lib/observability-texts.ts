// How the network observability view words the CNI facts and the header.

import type { StatusVariant } from '@/components/ui/status-badge';
import type { CiliumStatus, NetworkObservabilityResult } from '@/lib/engine-api';
import { unreadPart, unreadText } from '@/lib/errors/unread';

export type Section = 'overview' | 'policies' | 'endpoints' | 'flows';

const CAPABILITY_LABELS: Record<string, string> = {
  overview: 'Overview',
  standardNetworkPolicies: 'Standard NetworkPolicies',
  services: 'Services',
  endpointSlices: 'EndpointSlices',
  ciliumPolicies: 'Cilium policies',
  ciliumEndpoints: 'Cilium endpoints',
  hubbleFlows: 'Hubble flows',
};

export const capabilityLabel = (id: string): string => CAPABILITY_LABELS[id] ?? id;

export const isCiliumResult = (result: NetworkObservabilityResult | null): boolean =>
  result?.cni?.provider === 'cilium';

export interface Badge {
  label: string;
  variant: StatusVariant;
}

export function providerBadge(result: NetworkObservabilityResult | null, error: string | null): Badge {
  const cni = result?.cni;
  if (!cni)
    return error ? { label: 'CNI unavailable', variant: 'muted' } : { label: 'Detecting CNI', variant: 'pending' };
  const label =
    cni.provider === 'cilium' ? 'Cilium installed' : cni.detected ? `${cni.displayName} detected` : 'Generic CNI';
  return { label, variant: cni.detected ? 'healthy' : 'muted' };
}

export function hubbleBadge(isCilium: boolean, checking: boolean, status: CiliumStatus | undefined): Badge {
  if (!isCilium) return { label: 'Standard networking', variant: 'muted' };
  if (checking) return { label: 'Checking Hubble', variant: 'pending' };
  return status?.hubbleAvailable
    ? { label: 'Hubble relay', variant: 'healthy' }
    : { label: 'Hubble off', variant: 'muted' };
}

// The version as shown: long texts (image digests and the like) are cut.
export function versionChip(version: string | undefined): { text: string; full: string } | null {
  if (!version) return null;
  return { text: version.length > 18 ? `${version.slice(0, 12)}…` : version, full: version };
}

export interface OverviewCard {
  label: string;
  value: string;
  detail: string;
  // Why the figure could not be read, in the server's words.
  unread?: string;
}

// `namespace`: the one namespace the counts are of, when not the cluster's.
export function overviewCards(
  r: NetworkObservabilityResult,
  version: string | undefined,
  namespace?: string,
): OverviewCard[] {
  const cni = r.cni;
  const where = namespace === undefined ? undefined : `in ${namespace}`;
  // A count whose list failed is no count: it reads "not readable".
  const counted = (part: string, card: OverviewCard): OverviewCard => {
    const unread = unreadPart(r.unread, part);
    if (!unread) return card;
    const text = unreadText(unread);
    return { label: card.label, value: '—', detail: 'not readable', unread: `${text.title}: ${text.message}` };
  };
  return [
    {
      label: 'CNI provider',
      value: cni?.displayName ?? '—',
      detail: version ? `Version ${version}` : cni?.detected ? 'Provider detected' : 'Generic fallback',
    },
    counted('nodes', { label: 'Nodes', value: `${r.readyNodeCount}/${r.nodeCount}`, detail: 'ready / total' }),
    counted('pods', {
      label: 'Pods',
      value: `${r.runningPodCount}/${r.podCount}`,
      detail: where ? `running / total ${where}` : 'running / total',
    }),
    counted('networkPolicies', {
      label: 'Network policies',
      value: String(r.networkPolicyCount),
      detail: where ? `standard policies ${where}` : 'standard policies',
    }),
    counted('services', { label: 'Services', value: String(r.serviceCount), detail: where ?? 'cluster-wide' }),
    counted('endpointSlices', {
      label: 'EndpointSlices',
      value: String(r.endpointSliceCount),
      detail: where ? `discovery API ${where}` : 'discovery API',
    }),
  ];
}

export function detectionNote(isCilium: boolean, displayName: string): string {
  return isCilium
    ? 'Cilium-specific policies, endpoints and Hubble flows are available in the provider tabs.'
    : `Provider-specific policy and flow views are not available for ${displayName}. Standard NetworkPolicies, Services and EndpointSlices are included above.`;
}

export const SEARCH_PLACEHOLDERS: Record<Exclude<Section, 'overview'>, string> = {
  policies: 'Filter policies...',
  endpoints: 'Filter endpoints...',
  flows: 'Filter flows...',
};
