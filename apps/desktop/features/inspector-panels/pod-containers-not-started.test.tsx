import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
import { TooltipProvider } from '@/components/ui';
import type { PodSummary } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { PodContainersPanel } from './index';
import { samplePod } from './testing/samples';

const pending = (ready: string): PodSummary =>
  samplePod({ name: 'stuck', namespace: 'team-a', status: 'Pending', ready, containers: null, nodeName: '' });

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'kind' });
});
afterEach(cleanup);

describe('a pod whose containers have no status yet', () => {
  it('lists the spec containers as not started, read for the context shown', async () => {
    answer('pods.diagnose', {
      severity: 'critical',
      title: 'Pod Cannot Be Scheduled',
      healthy: false,
      containers: [
        { name: 'app', image: 'nginx:1.27', ready: false, restartCount: 0, state: 'Unknown' },
        { name: 'proxy', image: 'envoy:1', ready: false, restartCount: 0, state: 'Unknown' },
      ],
    });
    render(
      <TooltipProvider>
        <PodContainersPanel pod={pending('0/2')} />
      </TooltipProvider>,
    );
    await act(settle);
    expect(callsOf('pods.diagnose')).toEqual([{ contextName: 'kind', namespace: 'team-a', podName: 'stuck' }]);
    const cards = screen.getAllByTestId('container-card');
    expect(cards.map((c) => within(c).getByText(/^(app|proxy)$/).textContent)).toEqual(['app', 'proxy']);
    for (const card of cards) expect(within(card).getByText('Not started')).toBeTruthy();
    expect(screen.queryByText('No container details available')).toBeNull();
    expect(screen.queryByText('Container Logs')).toBeNull();
  });

  it('says why when the spec cannot be read', async () => {
    fail('pods.diagnose', 'pods "stuck" is forbidden');
    render(<PodContainersPanel pod={pending('0/1')} />);
    await act(settle);
    expect(screen.getByText(/No container has started; the pod's spec could not be read: .*forbidden/)).toBeTruthy();
  });
});
