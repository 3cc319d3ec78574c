import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);

import { TooltipProvider } from '@/components/ui';
import { layOutListTable } from '@/features/list-frame/testing/list-layout';
import type { CiliumResourcesResult, NetworkObservabilityResult } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { contractSample } from '@/lib/engine-api/testing/contract-sample';
import { NetworkObservabilityView } from './components/network-observability-view';
import { flowEnd, flowSummary, l4Text, verdictBadge } from './lib/cilium-rows';
import { versionChip } from './lib/observability-texts';

const observability = (provider: string, displayName: string, over = {}): NetworkObservabilityResult => ({
  cni: {
    provider,
    displayName,
    detected: true,
    detectionSource: `daemonset kube-system/${provider}`,
    capabilities: ['overview', 'hubbleFlows', 'custom'],
  },
  nodeCount: 2,
  readyNodeCount: 2,
  podCount: 9,
  runningPodCount: 8,
  serviceCount: 3,
  networkPolicyCount: 1,
  endpointSliceCount: 4,
  podCidrs: [],
  ipFamilies: ['IPv4'],
  ...over,
});
const cilium: CiliumResourcesResult = {
  policies: [
    {
      name: 'allow-web',
      namespace: 'shop',
      endpointSelector: 'app=web',
      ingressRules: 1,
      egressRules: 0,
      status: 'Enforcing',
      age: '1d',
    },
  ],
  endpoints: [],
  status: { installed: true, version: '1.16.0', hubbleAvailable: true },
};
const flows = [
  {
    time: '2026-01-01T10:00:00Z',
    verdict: 'FORWARDED',
    sourcePod: 'client-0',
    sourceNamespace: 'shop',
    destinationPod: 'server',
    destinationNamespace: 'shop',
    protocol: 'TCP',
    destinationPort: 8080,
    summary: 'client-0 -> server FORWARDED TCP/8080',
    rawJson: '{"a":1}',
  },
  {
    verdict: 'DROPPED',
    sourcePod: 'client-1',
    destinationIp: '10.96.0.10',
    protocol: 'UDP',
    destinationPort: 53,
    summary: 'client-1 -> 10.96.0.10 DROPPED UDP/53',
    dropReason: 'POLICY_DENIED',
  },
];

const view = () =>
  render(
    <TooltipProvider>
      <NetworkObservabilityView />
    </TooltipProvider>,
  );

beforeEach(() => {
  resetFakeTransport();
  layOutListTable();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'shop' });
  answer('cilium.list', cilium);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('flow and version texts', () => {
  it.each([
    ['FORWARDED', 'healthy'],
    ['DROPPED', 'critical'],
    [undefined, 'muted'],
  ])('verdict %s is %s', (verdict, variant) => expect(verdictBadge(verdict).variant).toBe(variant));
  it('a dropped flow ends its summary with the reason; ends and ports fall back in order', () => {
    expect(flowSummary(flows[1]!)).toBe('client-1 -> 10.96.0.10 DROPPED UDP/53 (POLICY_DENIED)');
    expect(flowEnd('shop', 'server', '10.0.0.1')).toBe('shop/server');
    expect(flowEnd(undefined, undefined, '10.96.0.10')).toBe('10.96.0.10');
    expect(flowEnd(undefined, undefined, undefined)).toBe('—');
    expect(l4Text({ protocol: 'TCP', sourcePort: 4000 })).toBe('TCP/4000');
    expect(l4Text({})).toBe('—');
  });
  it.each([
    ['1.16.0', '1.16.0'],
    ['v1.16.0-abcdef1234', 'v1.16.0-abcdef1234'],
    ['v1.16.0-abcdef123456', 'v1.16.0-abcd…'],
  ])('version %s shows %s', (version, text) => expect(versionChip(version)?.text).toBe(text));
});

describe('NetworkObservabilityView', () => {
  it("on the engine's answer for a cluster without Cilium says so", async () => {
    answer('networking.observability', contractSample('networking.observability'));
    view();
    await act(settle);
    expect(screen.getByTestId('cni-provider-badge').textContent).toBe('Generic CNI');
    expect(screen.getByTestId('hubble-badge').textContent).toBe('Standard networking');
    expect(screen.getByText('Generic fallback')).toBeTruthy();
    expect(screen.getByText('No known CNI daemonset or node annotations were found')).toBeTruthy();
    expect(screen.getByTestId('network-observability-detection-note').textContent).toContain(
      'not available for Generic CNI.',
    );
  });

  it("shows the relay's flows from the engine's answer", async () => {
    answer('networking.observability', observability('cilium', 'Cilium'));
    answer('cilium.hubbleFlows', contractSample('cilium.hubbleFlows'));
    view();
    await act(settle);
    fireEvent.click(screen.getByTestId('cilium-tab-flows'));
    fireEvent.click(screen.getByTestId('hubble-load-flows'));
    await act(settle);
    const rows = screen.getAllByTestId('cilium-flow-row');
    expect(rows).toHaveLength(3);
    expect(rows[0]!.textContent).toContain('ns-a/client-0');
    expect(rows[0]!.textContent).toContain('TCP/8080');
    expect(rows[1]!.textContent).toContain('DROPPED');
    expect(rows[1]!.textContent).toContain('(POLICY_DENIED)');
  });

  it('without Cilium shows the overview only and says provider views are not available', async () => {
    answer('networking.observability', observability('calico', 'Calico'));
    view();
    await act(settle);
    expect(callsOf('networking.observability')).toEqual([{ contextName: 'a' }]);
    expect(callsOf('cilium.list')).toEqual([]);
    expect(screen.getByTestId('cni-provider-badge').textContent).toBe('Calico detected');
    expect(screen.getByTestId('hubble-badge').textContent).toBe('Standard networking');
    expect(screen.queryByTestId('cilium-tab-flows')).toBeNull();
    expect(screen.getByTestId('cni-provider-name').textContent).toBe('Calico');
    expect(screen.getByText('8/9')).toBeTruthy();
    expect(screen.getByText('Not reported by this cluster')).toBeTruthy();
    expect(screen.getByText('Hubble flows')).toBeTruthy();
    expect(screen.getByText('custom')).toBeTruthy();
    expect(screen.getByTestId('network-observability-detection-note').textContent).toBe(
      'Provider-specific policy and flow views are not available for Calico. Standard NetworkPolicies, Services and EndpointSlices are included above.',
    );
  });

  it('a failed first load offers a re-scan with the error', async () => {
    answer('networking.observability', () => Promise.reject(new Error('Failed to load network observability: down')));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    view();
    await act(settle);
    expect(screen.getByText('Network observability unavailable')).toBeTruthy();
    expect(screen.getByTestId('cni-provider-badge').textContent).toBe('CNI unavailable');
    answer('networking.observability', observability('calico', 'Calico'));
    fireEvent.click(screen.getByRole('button', { name: 'Re-scan Cluster' }));
    await act(settle);
    expect(screen.getByTestId('cni-provider-name').textContent).toBe('Calico');
  });

  it('on Cilium shows the policies and loads flows only on request, filtered by the search', async () => {
    answer('networking.observability', observability('cilium', 'Cilium'));
    answer('cilium.hubbleFlows', { flows });
    view();
    await act(settle);
    expect(callsOf('cilium.list')).toEqual([{ contextName: 'a', namespace: 'shop' }]);
    expect(screen.getByTestId('hubble-badge').textContent).toBe('Hubble relay');
    fireEvent.click(screen.getByTestId('cilium-tab-policies'));
    expect(screen.getAllByTestId('cilium-policy-row')).toHaveLength(1);

    fireEvent.click(screen.getByTestId('cilium-tab-flows'));
    expect(callsOf('cilium.hubbleFlows')).toEqual([]);
    expect(screen.getByText('No flows loaded')).toBeTruthy();
    fireEvent.click(screen.getByTestId('hubble-load-flows'));
    await act(settle);
    expect(callsOf('cilium.hubbleFlows')).toEqual([{ contextName: 'a', namespace: 'shop', number: 50 }]);
    const rows = screen.getAllByTestId('cilium-flow-row');
    expect(rows).toHaveLength(2);
    expect(rows[0]!.getAttribute('title')).toBe('{"a":1}');
    expect(rows[1]!.textContent).toContain('(POLICY_DENIED)');

    fireEvent.change(screen.getByTestId('network-observability-search'), { target: { value: ' DROPPED ' } });
    expect(screen.getAllByTestId('cilium-flow-row')).toHaveLength(1);
    fireEvent.change(screen.getByTestId('network-observability-search'), { target: { value: 'nothing' } });
    expect(screen.getByText('No flows match your search')).toBeTruthy();
  });

  it('leaving Cilium for another context goes back to the overview', async () => {
    answer('networking.observability', observability('cilium', 'Cilium'));
    view();
    await act(settle);
    fireEvent.click(screen.getByTestId('cilium-tab-policies'));
    answer('networking.observability', observability('flannel', 'Flannel'));
    act(() => useClusterStore.setState({ currentContext: 'b' }));
    await act(settle);
    expect(screen.getByTestId('network-observability-overview')).toBeTruthy();
    expect(screen.queryByTestId('cilium-tab-policies')).toBeNull();
  });

  it('auto-refresh fetches the observability every period and never the flows', async () => {
    vi.useFakeTimers();
    answer('networking.observability', observability('cilium', 'Cilium'));
    useClusterStore.setState({ autoRefreshInterval: 5000 });
    view();
    await act(settle);
    await act(async () => {
      vi.advanceTimersByTime(10_000);
      await settle();
    });
    expect(callsOf('networking.observability')).toHaveLength(3);
    expect(callsOf('cilium.hubbleFlows')).toEqual([]);
  });
});
