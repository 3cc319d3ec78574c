'use client';

// The actions menu of a pod row: logs, shell, restart, the copied kubectl
// commands and delete.

import { FileText, RotateCw, Terminal, Trash2 } from 'lucide-react';
import type { PodSummary } from '@/lib/engine-api';
import { actionNeeds } from '@/features/permissions/lib/action-access';
import { useClusterStore } from '@/stores/cluster-store';
import { podCommands } from '../lib/pod-commands';
import { RowActionsMenu } from './row-actions-menu';

const OPEN_UPWARD_BELOW_PX = 280;

export function PodActionsMenu({ pod }: { pod: PodSummary }) {
  const ref = { name: pod.name, namespace: pod.namespace };
  const store = useClusterStore.getState;
  return (
    <RowActionsMenu
      name={pod.name}
      namespace={pod.namespace}
      upwardBelow={OPEN_UPWARD_BELOW_PX}
      items={[
        { title: 'View Logs', icon: FileText, onSelect: () => store().openLogsModal(ref) },
        {
          title: 'Exec Shell',
          icon: Terminal,
          needs: actionNeeds('Pod', 'exec', pod.name),
          onSelect: () => store().openExecModal(ref),
        },
        {
          title: 'Restart Pod',
          icon: RotateCw,
          needs: actionNeeds('Pod', 'restart', pod.name),
          onSelect: () => store().openRestartConfirm(ref),
        },
      ]}
      commands={(at) => podCommands(at, pod)}
      trailing={[
        {
          title: 'Delete Pod',
          icon: Trash2,
          destructive: true,
          needs: actionNeeds('Pod', 'delete', pod.name),
          onSelect: () => store().openDeleteConfirm(ref),
        },
      ]}
    />
  );
}
