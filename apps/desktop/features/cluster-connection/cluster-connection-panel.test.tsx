import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { context, diagnosis } from '@/stores/cluster/testing/fixtures';
import { ClusterConnectionPanel } from './components/cluster-connection-panel';

const entry = (name: string, server: string) => ({
  ...context(name),
  server,
  status: 'offline' as const,
  latencyMs: 0,
});

beforeEach(() => {
  resetFakeTransport();
  answer('clusters.detectSystemConfigs', { discoveredFiles: [], contexts: [] });
});
afterEach(cleanup);

describe('ClusterConnectionPanel', () => {
  it('welcomes a user without contexts', () => {
    useClusterStore.setState(initialClusterFields());
    render(<ClusterConnectionPanel />);
    expect(screen.getByText('No Kubernetes Cluster Configured')).toBeTruthy();
  });

  it('shows the loopback default for a current context it does not list, and one Use button per reachable IPv4 host', () => {
    useClusterStore.setState({
      ...initialClusterFields(),
      currentContext: 'gone',
      availableContexts: [
        entry('a', 'https://10.1.2.3:6443'),
        entry('b', 'https://10.1.2.3:7443'),
        entry('c', 'https://127.0.0.1:6443'),
        entry('d', 'https://api.example.com'),
      ],
    });
    render(<ClusterConnectionPanel />);
    expect(screen.getByText('Cannot Connect to gone')).toBeTruthy();
    expect(screen.getByText('https://127.0.0.1:6443')).toBeTruthy();
    expect(screen.getAllByText(/^Use /).map((b) => b.textContent)).toEqual(['Use 10.1.2.3']);
  });

  const tlsFailure = (name: string) => {
    const answer = diagnosis(name, 'error');
    return {
      ...answer,
      stages: { ...answer.stages, tls: { name: 'tls', passed: false, message: 'x509', latencyMs: 1 } },
    };
  };

  it.each([
    ['Reconnect', 'https://x.eks.amazonaws.com', false],
    ['Reconnect', 'https://h:6443/prefix', false],
    ['Bypass TLS', 'https://x.eks.amazonaws.com', true],
    ['Bypass TLS', 'https://h:6443/prefix', true],
  ])('%s with the field untouched keeps the server %s as it is', async (action, server, insecure) => {
    answer('clusters.updateEndpoint', { success: true });
    // What follows the update (switch, diagnosis) is not this test's concern.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useClusterStore.setState({
      ...initialClusterFields(),
      currentContext: 'edge',
      availableContexts: [entry('edge', server)],
      diagnosticResult: tlsFailure('edge') as never,
    });
    render(<ClusterConnectionPanel />);
    fireEvent.click(action === 'Reconnect' ? screen.getByTestId('connection-reconnect') : screen.getByText(action));
    await waitFor(() => expect(callsOf('clusters.updateEndpoint')).toHaveLength(1));
    expect(callsOf('clusters.updateEndpoint')[0]).toEqual({ contextName: 'edge', newServer: server, insecure });
  });
});
