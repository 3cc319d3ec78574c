// The service connectivity dialog's target and the engine's answer for it.

import { rpc } from '@/lib/engine-api';
import type { NetworkActions } from './network-state';
import { messageOf } from './scope';
import type { GetState, SetState } from './state';

type DiagnosticsActions = Pick<
  NetworkActions,
  'openServiceDiagnostics' | 'closeServiceDiagnostics' | 'runServiceDiagnostics'
>;

export const serviceDiagnosticsSlice = (set: SetState, get: GetState): DiagnosticsActions => ({
  openServiceDiagnostics: (target) => {
    set({ diagnosticsTarget: target, diagnosticsResult: null, diagnosticsError: null });
    void get().runServiceDiagnostics(target);
  },
  closeServiceDiagnostics: () =>
    set({ diagnosticsTarget: null, diagnosticsResult: null, diagnosticsError: null, isDiagnosticsLoading: false }),
  runServiceDiagnostics: async (given) => {
    const target = given ?? get().diagnosticsTarget;
    if (!target) return;
    // A later run or a close makes this answer stale: it is dropped.
    set({ diagnosticsTarget: target, isDiagnosticsLoading: true, diagnosticsError: null });
    try {
      const answer = await rpc('networking.diagnoseService', {
        contextName: get().currentContext,
        namespace: target.namespace,
        serviceName: target.serviceName,
        ...(target.probePort !== undefined && { probePort: target.probePort }),
      });
      if (get().diagnosticsTarget === target) set({ diagnosticsResult: answer, isDiagnosticsLoading: false });
    } catch (error) {
      if (get().diagnosticsTarget === target) set({ isDiagnosticsLoading: false, diagnosticsError: messageOf(error) });
    }
  },
});
