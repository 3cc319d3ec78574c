// Port forwards: the engine's sessions, started and stopped on request.
// None of these rejects; failures land in `portForwardsError` and a toast.

import { toast } from 'sonner';
import { rpc } from '@/lib/engine-api';
import type { NetworkActions } from './network-state';
import { messageOf } from './scope';
import type { GetState, SetState } from './state';
import { failureText } from '@/lib/errors/failure-text';

type PortForwardActions = Pick<NetworkActions, 'loadPortForwards' | 'startPortForward' | 'stopPortForward'>;

export const portForwardsSlice = (set: SetState, get: GetState): PortForwardActions => {
  const reload = async () => {
    await get().loadPortForwards();
    await get().loadNetworkingCounts();
  };
  return {
    loadPortForwards: async () => {
      set({ isPortForwardsLoading: true });
      try {
        const answer = await rpc('portforwards.list');
        set({ portForwards: answer.items ?? [], isPortForwardsLoading: false, portForwardsError: null });
      } catch (error) {
        set({ isPortForwardsLoading: false, portForwardsError: messageOf(error) });
      }
    },

    startPortForward: async (request) => {
      set({ portForwardsError: null });
      try {
        const session = await rpc('portforwards.start', {
          ...request,
          contextName: request.contextName || get().currentContext,
        });
        await reload();
        toast.success(
          `Forwarding ${session.address}:${session.localPort} to ${session.targetPod}:${session.remotePort}`,
        );
        return session;
      } catch (error) {
        const message = messageOf(error);
        set({ portForwardsError: message });
        toast.error(failureText('Failed to start port forward', error));
        return null;
      }
    },

    stopPortForward: async (id) => {
      try {
        await rpc('portforwards.stop', { id });
        await reload();
        toast.success('Port forward stopped');
      } catch (error) {
        const message = messageOf(error);
        set({ portForwardsError: message });
        toast.error(failureText('Failed to stop port forward', error));
      }
    },
  };
};
