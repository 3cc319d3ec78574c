import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { TooltipProvider } from '@/components/ui/tooltip';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { EndpointDialog } from './components/endpoint-dialog';

beforeEach(() => {
  resetFakeTransport();
  Object.values(toast).forEach((f) => f.mockReset());
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(cleanup);

function openFor(server: string) {
  useClusterStore.setState({
    ...initialClusterFields(),
    isEndpointModalOpen: true,
    endpointModalContextName: 'edge',
    endpointModalCurrentServer: server,
  });
  render(
    <TooltipProvider>
      <EndpointDialog />
    </TooltipProvider>,
  );
}

describe('the endpoint dialog', () => {
  it.each(['https://x.eks.amazonaws.com', 'https://h:6443/prefix', 'https://cp.cluster.local:6443', 'cp.local'])(
    'opens on %s with that server as the target and Save disabled',
    (server) => {
      openFor(server);
      expect((screen.getByTestId('endpoint-modal-input') as HTMLInputElement).value).toBe(server);
      expect(screen.getByTestId('endpoint-modal-target').textContent).toBe(server);
      expect((screen.getByTestId('endpoint-modal-save') as HTMLButtonElement).disabled).toBe(true);
    },
  );

  it('keeps a typed full URL as written, path and all', () => {
    openFor('https://cp.cluster.local:6443');
    fireEvent.change(screen.getByTestId('endpoint-modal-input'), { target: { value: 'https://10.0.0.5/k8s' } });
    expect(screen.getByTestId('endpoint-modal-target').textContent).toBe('https://10.0.0.5/k8s');
  });

  it('cannot save while the target is the current server', () => {
    openFor('https://cp.cluster.local:6443');
    const save = screen.getByTestId('endpoint-modal-save') as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByTestId('endpoint-modal-input'), { target: { value: '10.0.0.5' } });
    expect(screen.getByTestId('endpoint-modal-target').textContent).toBe('https://10.0.0.5:6443');
    expect(save.disabled).toBe(false);
  });

  it('offers the hosts-file command only for an IP address, quoted', () => {
    openFor('https://cp.cluster.local:6443');
    expect(screen.queryByTestId('endpoint-hosts-command')).toBeNull();
    fireEvent.change(screen.getByTestId('endpoint-modal-input'), { target: { value: "10.0.0.5' ; reboot" } });
    expect(screen.queryByTestId('endpoint-hosts-command')).toBeNull();
    fireEvent.change(screen.getByTestId('endpoint-modal-input'), { target: { value: '10.0.0.5' } });
    expect(screen.getByTestId('endpoint-hosts-command').textContent).toBe(
      `sudo sh -c 'echo '\\''10.0.0.5 cp.cluster.local'\\'' >> /etc/hosts'`,
    );
  });

  it('a failed update keeps the dialog open with one error toast', async () => {
    fail('clusters.updateEndpoint', 'context "edge" not found');
    openFor('https://cp.cluster.local:6443');
    fireEvent.change(screen.getByTestId('endpoint-modal-input'), { target: { value: '10.0.0.5' } });
    fireEvent.click(screen.getByTestId('endpoint-modal-save'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledTimes(1));
    expect(useClusterStore.getState().isEndpointModalOpen).toBe(true);
    expect((screen.getByTestId('endpoint-modal-save') as HTMLButtonElement).disabled).toBe(false);
  });
});
