'use client';

import { useEffect } from 'react';
import { toast } from 'sonner';
import { FORBIDDEN_EVENT, type ForbiddenNoticeDetail } from '@/lib/ipc';
import { useClusterStore } from '@/stores/cluster-store';
import { usePermissionsStore } from '@/stores/permissions-store';
import { useTabStore } from '@/stores/tab-store';
import { operationLine, refusedOperation } from './refused-operation';

export const permissionsTab = { id: 'permissions', title: 'Permissions Checker', closable: true };
const NOTICE_ID = 'permission-denied';

const contextOf = (params: unknown): string | undefined => {
  const value = typeof params === 'object' && params !== null ? (params as Record<string, unknown>).contextName : '';
  return typeof value === 'string' && value !== '' ? value : undefined;
};

// Offers "Why denied?" on a refusal of the cluster that names an RBAC
// operation; the checker opens with that operation in its form. Each call
// refused is offered once per context: a list on screen is read again and
// again, and says itself that it is refused. A notice belongs to the context
// that refused: a switch takes it away, and a late refusal of a context left
// is not offered, so the checker never gets a request another identity made.
export function useForbiddenHandoff(): void {
  useEffect(() => {
    const offered = new Set<string>();
    let offeredIn = '';
    const onForbidden = (event: Event) => {
      const detail = (event as CustomEvent<ForbiddenNoticeDetail>).detail;
      if (detail?.code !== 'K8S_FORBIDDEN') return;
      const operation = refusedOperation(detail.method, detail.params);
      if (!operation) return;
      const current = useClusterStore.getState().currentContext;
      const context = contextOf(detail.params) ?? current;
      if (context !== current) return;
      if (context !== offeredIn) {
        offered.clear();
        offeredIn = context;
      }
      const call = `${detail.method} ${JSON.stringify(detail.params ?? null)}`;
      if (offered.has(call)) return;
      offered.add(call);
      // One notice at a time: refusals come in bursts (a list and its
      // neighbours), and the latest one is the operation handed over.
      toast.error('Permission denied', {
        id: NOTICE_ID,
        description: `Refused in ${context}: ${operationLine(operation)}. Lumavane can explain which RBAC rule is missing.`,
        duration: 12_000,
        action: {
          label: 'Why denied?',
          onClick: () => {
            usePermissionsStore.getState().setPendingOperation(operation, context);
            useTabStore.getState().openTab(permissionsTab);
          },
        },
      });
    };
    window.addEventListener(FORBIDDEN_EVENT, onForbidden);
    const stopWatching = useClusterStore.subscribe((state, before) => {
      if (state.currentContext !== before.currentContext) toast.dismiss(NOTICE_ID);
    });
    return () => {
      window.removeEventListener(FORBIDDEN_EVENT, onForbidden);
      stopWatching();
    };
  }, []);
}
