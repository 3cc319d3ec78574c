'use client';

import { Settings, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { switchAndAnnounce } from '@/features/selectors/lib/announce-switch';
import { toast } from 'sonner';
import { isInClusterHost } from '@/lib/endpoint/endpoint-rules';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { useImportDialog } from '../lib/import-dialog-store';
import { ConfirmBox } from './confirm-box';
import { ProviderBadge } from './provider-badge';

type Pending = { kind: 'remove'; name: string } | { kind: 'clear' };

export function ManageTab() {
  const contexts = useClusterStore((s) => s.availableContexts);
  const current = useClusterStore((s) => s.currentContext);
  const setTab = useImportDialog((s) => s.setTab);
  const [pending, setPending] = useState<Pending | null>(null);
  const store = useClusterStore.getState;

  const switchTo = (name: string) => switchAndAnnounce(name, `Switched active context to: ${name}`, 'info');

  // The confirmation of a removal comes once the engine has done it.
  const answer = async (yes: boolean) => {
    const asked = pending;
    setPending(null);
    if (!yes || !asked) return;
    if (asked.kind === 'remove') {
      if (await store().deleteContext(asked.name)) toast.success(`Removed context '${asked.name}'`);
    } else if ((await store().clearAllContexts()).ok) {
      toast.success('All cluster configs removed. Clean slate ready.');
    }
  };

  return (
    <div className="flex flex-col gap-3 text-[12px]">
      <div className="flex items-center justify-between">
        <span className="text-[13px] font-medium">Available Contexts in Lumavane</span>
        <span className="text-muted">{contexts.length} total</span>
      </div>
      {pending ? (
        <ConfirmBox
          question={
            pending.kind === 'remove'
              ? `Remove cluster context '${pending.name}' from Lumavane?`
              : 'Are you sure you want to remove all clusters from Lumavane and start completely clean?'
          }
          onAnswer={(yes) => void answer(yes)}
        />
      ) : null}
      {contexts.length === 0 ? (
        <div className="rounded-md border border-dashed p-6 text-center text-muted">
          No cluster contexts configured yet. Import your first kubeconfig using the tabs above.
        </div>
      ) : (
        <ul className="flex max-h-72 flex-col gap-1.5 overflow-y-auto">
          {contexts.map((c) => {
            const isCurrent = c.name === current;
            return (
              <li
                key={c.name}
                data-testid={`manage-context-${c.name}`}
                onClick={() => !isCurrent && void switchTo(c.name)}
                className={cn(
                  'flex items-center gap-2 rounded-md border p-2',
                  isCurrent ? 'border-accent/50 bg-accent/5' : 'cursor-pointer hover:bg-surface-hover',
                )}
              >
                <ProviderBadge provider={c.provider} />
                <span className="font-medium">{c.name}</span>
                {isCurrent ? <span className="rounded bg-accent/15 px-1.5 text-[10px] text-accent">ACTIVE</span> : null}
                {isInClusterHost(c.server) ? (
                  <span className="rounded bg-amber-500/15 px-1.5 text-[10px] text-amber-500">INTERNAL HOST</span>
                ) : null}
                <span className="truncate font-mono text-muted">{c.server}</span>
                <span className="ml-auto flex shrink-0 items-center gap-1">
                  <span className={isCurrent ? 'text-emerald-500' : 'text-accent'}>
                    {isCurrent ? 'Current' : 'Connect'}
                  </span>
                  <button
                    type="button"
                    aria-label="Configure API Server IP / Endpoint"
                    title="Configure API Server IP / Endpoint"
                    onClick={(e) => {
                      e.stopPropagation();
                      store().openEndpointModal(c.name, c.server);
                    }}
                    className="rounded p-1 hover:bg-surface-active"
                  >
                    <Settings className="size-3.5" />
                  </button>
                  <button
                    type="button"
                    aria-label="Remove this context"
                    title="Remove this context"
                    onClick={(e) => {
                      e.stopPropagation();
                      setPending({ kind: 'remove', name: c.name });
                    }}
                    className="rounded p-1 text-rose-500 hover:bg-surface-active"
                  >
                    <Trash2 className="size-3.5" />
                  </button>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          onClick={() => setTab('browse')}
          className="h-7 rounded-md border bg-surface px-2.5 hover:bg-surface-hover"
        >
          Import More Kubeconfigs or Select a Folder
        </button>
        {contexts.length > 0 ? (
          <button
            type="button"
            onClick={() => setPending({ kind: 'clear' })}
            className="h-7 rounded-md border border-rose-500/40 px-2.5 text-rose-500 hover:bg-rose-500/10"
          >
            Reset All Clusters (Clean Slate)
          </button>
        ) : null}
      </div>
    </div>
  );
}
