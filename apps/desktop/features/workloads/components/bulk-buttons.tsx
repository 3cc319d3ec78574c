'use client';

// The bulk toolbar buttons that hand the selected controllers to the bulk
// workload dialog; disabled, with the reason, where the server's rules for
// the selection's one namespace refuse the change (a selection across
// namespaces is not checked here: the dialog reports each refusal).

import { RotateCw, Trash2 } from 'lucide-react';
import { useActionAccess } from '@/features/permissions/hooks/use-action-access';
import { actionNeeds } from '@/features/permissions/lib/action-access';
import { useClusterStore } from '@/stores/cluster-store';
import { cn } from '@/lib/cn';

export function BulkButtons({
  kind,
  actions,
  selected,
  clear,
}: {
  kind: string;
  actions: ReadonlyArray<'restart' | 'delete'>;
  selected: ReadonlyArray<{ name: string; namespace: string }>;
  clear: () => void;
}) {
  const namespaces = new Set(selected.map((r) => r.namespace));
  const refusal = useActionAccess(namespaces.size === 1 ? [...namespaces][0]! : '');
  const open = (action: 'restart' | 'delete') =>
    useClusterStore.getState().openBulkWorkloadAction({
      kind,
      action,
      targets: selected.map((r) => ({ name: r.name, namespace: r.namespace })),
      onCompleted: clear,
    });
  return (
    <>
      {actions.map((action) => {
        const denied = refusal(selected.flatMap((r) => actionNeeds(kind, action, r.name)));
        return (
          <button
            key={action}
            type="button"
            disabled={selected.length === 0 || denied !== undefined}
            title={denied}
            data-denied={denied}
            onClick={() => open(action)}
            className={cn(
              'flex items-center gap-1 rounded-md border px-2 py-1 disabled:opacity-50',
              action === 'delete'
                ? 'border-rose-500/40 text-rose-700 hover:bg-rose-500/10 dark:text-rose-400'
                : 'border-border hover:bg-surface-hover',
            )}
          >
            {action === 'delete' ? <Trash2 className="size-3" /> : <RotateCw className="size-3" />}
            {action === 'delete' ? 'Delete Selected' : 'Restart Selected'}
          </button>
        );
      })}
    </>
  );
}
