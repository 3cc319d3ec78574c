'use client';

// The controls of the logs dialog: container, tail length, follow,
// timestamps, previous instance, refresh, copy and download.

import { Check, Clock, Copy, Download, History, Radio, RefreshCw } from 'lucide-react';
import { SelectMenu } from '@/components/ui';
import { cn } from '@/lib/cn';
import { ToolButton } from '@/features/yaml-viewer/components/yaml-search';
import { previousTooltip, TAIL_CHOICES } from '../lib/log-options';
import type { PodLogsState } from '../hooks/use-pod-logs';

const tailOptions = TAIL_CHOICES.map((n) => ({ value: String(n), label: `${n.toLocaleString('en-US')} lines` }));

export function LogToolbar({
  logs,
  copied,
  onCopy,
  onDownload,
}: {
  logs: PodLogsState;
  copied: boolean;
  onCopy: () => void;
  onDownload: () => void;
}) {
  const containerOptions = logs.containers.map((name) => ({ value: name, label: name }));
  return (
    <div className="flex flex-wrap items-center gap-1.5 border-b border-border px-4 py-2">
      {logs.containers.length > 1 ? (
        <SelectMenu
          value={logs.container}
          onChange={logs.selectContainer}
          options={containerOptions}
          placeholder="Container"
          ariaLabel="Container"
          triggerTestId="logs-container-select"
          className="w-44"
        />
      ) : null}
      <SelectMenu
        value={String(logs.tailLines)}
        onChange={(value) => logs.setTailLines(Number(value))}
        options={tailOptions}
        ariaLabel="Tail lines"
        triggerTestId="logs-tail-select"
        className="w-32"
      />
      <ToolButton
        tooltip="Toggle continuous log tailing and streaming"
        label="Follow"
        pressed={logs.following}
        onClick={logs.toggleFollow}
      >
        <Radio className={cn('h-3.5 w-3.5', logs.following && 'animate-pulse')} /> Follow
      </ToolButton>
      <ToolButton
        tooltip="Toggle RFC3339 timestamps"
        label="Timestamps"
        pressed={logs.timestamps}
        onClick={logs.toggleTimestamps}
      >
        <Clock className="h-3.5 w-3.5" /> Timestamps
      </ToolButton>
      <ToolButton
        tooltip={previousTooltip(logs.restartCount)}
        label={`Previous ${logs.restartCount > 0 ? `${logs.restartCount}x` : '0'}`}
        pressed={logs.previous}
        onClick={logs.togglePrevious}
      >
        <History className="h-3.5 w-3.5" /> Previous{' '}
        <span aria-hidden className="rounded bg-surface-active px-1 text-[10px]">
          {logs.restartCount > 0 ? `${logs.restartCount}x` : '0'}
        </span>
      </ToolButton>
      <div className="ml-auto flex items-center gap-1">
        <ToolButton tooltip="Refresh logs" label="Refresh logs" disabled={logs.isLoading} onClick={logs.refresh}>
          <RefreshCw className={cn('h-3.5 w-3.5', logs.isLoading && 'animate-spin')} />
        </ToolButton>
        <ToolButton
          tooltip={copied ? 'Copied to clipboard' : 'Copy logs to clipboard'}
          label="Copy logs to clipboard"
          onClick={onCopy}
        >
          {copied ? <Check className="h-3.5 w-3.5 text-emerald-500" /> : <Copy className="h-3.5 w-3.5" />}
        </ToolButton>
        <ToolButton tooltip="Download logs to file" label="Download logs to file" onClick={onDownload}>
          <Download className="h-3.5 w-3.5" />
        </ToolButton>
      </div>
    </div>
  );
}
