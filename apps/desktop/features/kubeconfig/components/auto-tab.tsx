'use client';

import { Check, RefreshCw } from 'lucide-react';
import { buildEndpoint, isInClusterHost, suggestedAddresses } from '@/lib/endpoint/endpoint-rules';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { importDetected } from '../lib/import-actions';
import { detectedKey, useImportDialog } from '../lib/import-dialog-store';
import { ProviderBadge } from './provider-badge';

export function AutoTab() {
  const detected = useClusterStore((s) => s.detectedSystemConfigs);
  const detecting = useClusterStore((s) => s.isDetectingConfigs);
  const known = useClusterStore((s) => s.availableContexts);
  const selected = useImportDialog((s) => s.selectedDetected);
  const overrides = useImportDialog((s) => s.overrideEndpoints);
  const { toggleDetected, setOverride, set, setTab } = useImportDialog.getState();
  const suggestions = suggestedAddresses(known);
  const available = detected.filter((c) => !c.isImported);
  const allSelected = available.length > 0 && available.every((c) => selected.has(detectedKey(c)));

  return (
    <div className="flex flex-col gap-3 text-[12px]">
      <div className="flex items-start justify-between gap-3">
        <div>
          <div className="text-[13px] font-medium">Auto-Detected System Clusters</div>
          <div className="text-muted">
            Scanned standard OS paths: <code>~/.kube/config</code>, <code>~/.kube/kubeconfig</code> and{' '}
            <code>$KUBECONFIG</code>. Select which clusters to add.
          </div>
        </div>
        <button
          type="button"
          onClick={() => void useClusterStore.getState().detectSystemConfigs()}
          className="inline-flex h-7 shrink-0 items-center gap-1.5 rounded-md border bg-surface px-2.5 whitespace-nowrap hover:bg-surface-hover"
        >
          <RefreshCw className={cn('size-3.5', detecting && 'animate-spin')} />
          Re-Scan
        </button>
      </div>
      {detecting ? (
        <div className="text-muted">Scanning OS directories for Kubernetes configurations...</div>
      ) : detected.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-md border border-dashed p-6 text-center">
          <div className="font-medium">No Kubeconfigs Found in ~/.kube</div>
          <div className="text-muted">Pick kubeconfig files or a folder, or paste a kubeconfig instead.</div>
          <div className="flex gap-2">
            <button type="button" onClick={() => setTab('browse')} className="h-7 rounded-md border bg-surface px-2.5">
              Pick Files or Folder
            </button>
            <button type="button" onClick={() => setTab('paste')} className="h-7 rounded-md border bg-surface px-2.5">
              Paste YAML
            </button>
          </div>
        </div>
      ) : (
        <>
          <div className="flex items-center gap-2">
            <button
              type="button"
              onClick={() =>
                set({ selectedDetected: allSelected ? new Set() : new Set(available.map((c) => detectedKey(c))) })
              }
              className="h-7 rounded-md border bg-surface px-2.5 hover:bg-surface-hover"
            >
              Select All ({available.length} Available)
            </button>
            {selected.size > 0 ? (
              <button
                type="button"
                onClick={() => void importDetected()}
                className="h-7 rounded-md bg-accent px-2.5 font-medium text-accent-foreground"
              >
                Import Selected ({selected.size})
              </button>
            ) : null}
          </div>
          <ul className="flex max-h-72 flex-col gap-1.5 overflow-y-auto">
            {detected.map((c) => {
              const key = detectedKey(c);
              const internal = isInClusterHost(c.server);
              const override = overrides[key] ?? '';
              const address = override.trim() ? buildEndpoint(c.server, override) : c.server || 'local server';
              return (
                <li key={key} className="rounded-md border p-2">
                  <div
                    onClick={() => !c.isImported && toggleDetected(key)}
                    className={cn('flex items-center gap-2', !c.isImported && 'cursor-pointer')}
                  >
                    <span className="flex size-4 items-center justify-center rounded border">
                      {c.isImported || selected.has(key) ? <Check className="size-3 text-emerald-500" /> : null}
                    </span>
                    <span className="font-medium">{c.contextName}</span>
                    <ProviderBadge provider={c.provider} />
                    {internal ? <span className="text-amber-500">Internal Domain</span> : null}
                    {c.authType ? <span className="text-muted">auth: {c.authType}</span> : null}
                    <span className={cn('truncate font-mono', override.trim() && 'text-accent')}>{address}</span>
                    <span className="truncate text-muted">{c.filePath}</span>
                    <span className="ml-auto shrink-0">
                      {c.isImported ? (
                        <span className="text-emerald-500">Added</span>
                      ) : (
                        <button
                          type="button"
                          onClick={(e) => {
                            e.stopPropagation();
                            void importDetected(c);
                          }}
                          className="h-6 rounded-md border bg-surface px-2 hover:bg-surface-hover"
                        >
                          Add to Lumavane
                        </button>
                      )}
                    </span>
                  </div>
                  {internal && !c.isImported ? (
                    <div className="mt-2 flex items-center gap-2 pl-6">
                      <span className="text-muted">
                        Internal hostname detected. Enter node IP to connect from this computer:
                      </span>
                      {!override && suggestions[0] ? (
                        <button
                          type="button"
                          onClick={() => setOverride(key, suggestions[0]!.ip)}
                          className="h-6 rounded-md border px-2"
                        >
                          Use {suggestions[0].ip}
                        </button>
                      ) : null}
                      <input
                        value={override}
                        onChange={(e) => setOverride(key, e.target.value)}
                        placeholder="192.168.1.20"
                        className="h-6 w-36 rounded-md border bg-background px-2 font-mono outline-none focus:border-accent"
                      />
                    </div>
                  ) : null}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </div>
  );
}
