import { describe, expect, it } from 'vitest';
import type { NetworkObservabilityResult } from '@/lib/engine-api';
import { overviewCards } from './observability-texts';

const result: NetworkObservabilityResult = {
  cni: { provider: 'generic', displayName: 'Generic CNI', detected: false },
  nodeCount: 0,
  readyNodeCount: 0,
  podCount: 3,
  runningPodCount: 2,
  serviceCount: 1,
  networkPolicyCount: 0,
  endpointSliceCount: 0,
  unread: [
    { name: 'nodes', code: 'K8S_FORBIDDEN', message: 'nodes is forbidden' },
    { name: 'endpointSlices', code: 'K8S_FORBIDDEN', message: 'endpointslices is forbidden' },
  ],
};

const shown = (namespace?: string) =>
  Object.fromEntries(overviewCards(result, undefined, namespace).map((c) => [c.label, [c.value, c.detail]]));

describe('the overview cards', () => {
  it('show a count that could not be read as not readable, never as 0, and say why', () => {
    const cards = overviewCards(result, undefined);
    expect(shown()).toMatchObject({
      Nodes: ['—', 'not readable'],
      EndpointSlices: ['—', 'not readable'],
      Pods: ['2/3', 'running / total'],
      Services: ['1', 'cluster-wide'],
    });
    expect(cards.find((c) => c.label === 'Nodes')?.unread).toBe('Not allowed to read nodes: nodes is forbidden');
    expect(cards.find((c) => c.label === 'Pods')?.unread).toBeUndefined();
  });

  it('name the namespace the counts are of when they are not the cluster’s', () => {
    expect(shown('team')).toMatchObject({
      Pods: ['2/3', 'running / total in team'],
      Services: ['1', 'in team'],
      'Network policies': ['0', 'standard policies in team'],
    });
  });
});
