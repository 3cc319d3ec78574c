// How the network observability view words the CNI facts and the header.

import type { StatusVariant } from '@/components/ui/status-badge';
import type { CiliumStatus, NetworkObservabilityResult } from '@/lib/engine-api';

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
}

export function overviewCards(r: NetworkObservabilityResult, version: string | undefined): OverviewCard[] {
  const cni = r.cni;
  return [
    {
      label: 'CNI provider',
      value: cni?.displayName ?? '—',
      detail: version ? `Version ${version}` : cni?.detected ? 'Provider detected' : 'Generic fallback',
    },
    { label: 'Nodes', value: `${r.readyNodeCount}/${r.nodeCount}`, detail: 'ready / total' },
    { label: 'Pods', value: `${r.runningPodCount}/${r.podCount}`, detail: 'running / total' },
    { label: 'Network policies', value: String(r.networkPolicyCount), detail: 'standard policies' },
    { label: 'Services', value: String(r.serviceCount), detail: 'cluster-wide' },
    { label: 'EndpointSlices', value: String(r.endpointSliceCount), detail: 'discovery API' },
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
