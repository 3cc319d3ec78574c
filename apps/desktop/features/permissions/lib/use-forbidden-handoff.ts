'use client';

import { useEffect } from 'react';
import { toast } from 'sonner';
import { FORBIDDEN_EVENT, type ForbiddenNoticeDetail } from '@/lib/ipc';
import { useClusterStore } from '@/stores/cluster-store';
import { usePermissionsStore } from '@/stores/permissions-store';
import { useTabStore } from '@/stores/tab-store';
import { refusedOperation } from './refused-operation';

export const permissionsTab = { id: 'permissions', title: 'Permissions Checker', closable: true };

// Offers "Why denied?" on a refusal of the cluster that names an RBAC
// operation; the checker opens with that operation in its form. Each call
// refused is offered once per context: a list on screen is read again and
// again, and says itself that it is refused.
export function useForbiddenHandoff(): void {
  useEffect(() => {
    const offered = new Set<string>();
    let offeredIn = '';
    const onForbidden = (event: Event) => {
      const detail = (event as CustomEvent<ForbiddenNoticeDetail>).detail;
      if (detail?.code !== 'K8S_FORBIDDEN') return;
      const operation = refusedOperation(detail.method, detail.params);
      if (!operation) return;
      const context = useClusterStore.getState().currentContext;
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
        id: 'permission-denied',
        description: 'Lumavane can explain which RBAC rule is missing.',
        duration: 12_000,
        action: {
          label: 'Why denied?',
          onClick: () => {
            usePermissionsStore.getState().setPendingOperation(operation);
            useTabStore.getState().openTab(permissionsTab);
          },
        },
      });
    };
    window.addEventListener(FORBIDDEN_EVENT, onForbidden);
    return () => window.removeEventListener(FORBIDDEN_EVENT, onForbidden);
  }, []);
}
