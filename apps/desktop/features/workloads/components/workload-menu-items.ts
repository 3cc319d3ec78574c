// The row menu entries of a workload: the navigation item first, then the
// kind's actions, each opening the workload dialog (or the inspector's editor).

import { resourceActions } from '@/features/resource-list/hooks/use-resource-actions';
import { ChevronsUpDown, Eye, Pause, Pencil, Play, RotateCw, Trash2, Zap, type LucideIcon } from 'lucide-react';
import { viewPods } from '@/features/list-frame';
import { actionNeeds } from '@/features/permissions/lib/action-access';
import { useClusterStore } from '@/stores/cluster-store';
import type { WorkloadActionRequest } from '@/stores/cluster-store';
import type { MenuAction } from '../lib/workload-menus';
import type { RowMenuItem } from './row-actions-menu';

const icons: Record<WorkloadActionRequest['action'] | 'edit', LucideIcon> = {
  edit: Pencil,
  scale: ChevronsUpDown,
  restart: RotateCw,
  delete: Trash2,
  trigger: Zap,
  suspend: Pause,
  resume: Play,
};

interface Row {
  name: string;
  namespace: string;
  status: string;
}

export function actionItems(kind: string, row: Row, actions: readonly MenuAction[]): RowMenuItem[] {
  return actions.map((a) => ({
    title: a.title,
    detail: a.detail,
    destructive: a.destructive,
    icon: icons[a.opens === 'edit' ? 'edit' : a.opens.action],
    needs: a.opens === 'edit' ? undefined : actionNeeds(kind, a.opens.action, row.name),
    onSelect: () => {
      if (a.opens === 'edit') resourceActions.editResource(kind, row.name, row.namespace, row.status, row);
      else useClusterStore.getState().openWorkloadAction(a.opens);
    },
  }));
}

export function viewPodsItem(kind: string, row: Row & { selector?: Record<string, string> }): RowMenuItem {
  return {
    title: 'View Pods',
    icon: Eye,
    onSelect: () => viewPods({ kind, name: row.name, namespace: row.namespace, selector: row.selector }),
  };
}
