'use client';

// The logs of one container of a pod: a snapshot, or the live tail while
// following. Open while the store holds `logsModalPod`.

import * as Dialog from '@radix-ui/react-dialog';
import { useReturnFocus } from '@/components/ui/hooks/use-return-focus';
import { FileText, X } from 'lucide-react';
import { useDeferredValue, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { Tooltip } from '@/components/ui';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { cn } from '@/lib/cn';
import { announceDownload, saveTextFile } from '@/lib/download/save-file';
import { useClusterStore } from '@/stores/cluster-store';
import { filterLines, linesToText, logFileName } from '../lib/log-lines';
import { usePodLogs } from '../hooks/use-pod-logs';
import { LogBody } from './log-body';
import { LogSearchBar } from './log-search-bar';
import { LogToolbar } from './log-toolbar';

export function PodLogsDialog() {
  const logs = usePodLogs();
  const close = useClusterStore((s) => s.closeLogsModal);
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const [bottomRequest, setBottomRequest] = useState(0);
  const { copied, copy } = useCopy('Logs copied to clipboard');
  const shown = useMemo(() => filterLines(logs.lines, deferredSearch), [logs.lines, deferredSearch]);
  const ref = logs.ref;

  const download = async () => {
    if (!ref) return;
    const outcome = await saveTextFile(
      linesToText(logs.lines),
      logFileName(ref.name, logs.selectedContainer),
      'text/plain',
    );
    announceDownload(outcome, 'Log file downloaded', toast);
  };

  const returnFocus = useReturnFocus(ref !== null);
  return (
    <Dialog.Root open={ref !== null} onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        {/* No backdrop blur: the dialog repaints while lines or output arrive,
            and a blurred backdrop makes every such frame cost several. */}
        <Dialog.Overlay className="fixed inset-0 z-[60] backdrop-dim" />
        <Dialog.Content
          onCloseAutoFocus={returnFocus}
          data-testid="pod-logs-dialog"
          aria-describedby={undefined}
          className="glass-panel fixed top-1/2 left-1/2 z-[60] flex h-[min(820px,92vh)] w-[min(1200px,95vw)] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl border border-border bg-surface"
        >
          <div className="flex items-start gap-3 border-b border-border px-4 py-3">
            <FileText className="mt-0.5 h-4 w-4 shrink-0 text-accent" />
            <div className="min-w-0 flex-1">
              <div className="flex flex-wrap items-center gap-2">
                <Dialog.Title className="truncate font-mono text-[14px] font-semibold">{ref?.name}</Dialog.Title>
                <span className="font-mono text-[12px] text-muted">ns:{ref?.namespace}</span>
                <span data-testid="logs-context" className="font-mono text-[12px] text-muted">
                  context:{logs.contextName}
                </span>
                <span
                  data-testid="logs-mode-badge"
                  className={cn(
                    'rounded px-1.5 text-[10px] font-semibold tracking-wide',
                    logs.following
                      ? 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-400'
                      : 'bg-surface-active text-muted',
                  )}
                >
                  {logs.following ? 'LIVE STREAM' : 'SNAPSHOT'}
                </span>
              </div>
              <div className="text-[12px] text-muted">
                {logs.containers.length > 1
                  ? `Active container: ${logs.container || 'primary'}`
                  : 'Container stdout/stderr stream'}
              </div>
            </div>
            <Tooltip content="Close dialog" shortcut="Esc">
              <button
                type="button"
                aria-label="Close dialog"
                onClick={close}
                className="flex size-7 items-center justify-center rounded-md text-muted hover:bg-surface-hover hover:text-foreground"
              >
                <X className="h-4 w-4" />
              </button>
            </Tooltip>
          </div>
          <LogToolbar
            logs={logs}
            copied={copied}
            onCopy={() => void copy(linesToText(logs.lines))}
            onDownload={() => void download()}
          />
          <LogSearchBar
            search={search}
            onSearch={setSearch}
            matchCount={deferredSearch ? shown.length : 0}
            shownCount={shown.length}
            wrap={logs.wrapLines}
            onToggleWrap={logs.toggleWrap}
            lineNumbers={logs.showLineNumbers}
            onToggleLineNumbers={logs.toggleLineNumbers}
            onBottom={() => setBottomRequest((n) => n + 1)}
          />
          <LogBody
            logs={logs}
            shown={shown}
            search={deferredSearch}
            onClearSearch={() => setSearch('')}
            bottomRequest={bottomRequest}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
