'use client';

// What the log area shows: loading, the missing previous instance, the
// empty and no-match states, the end or loss of the live stream, or the lines.

import { FileX, LoaderCircle, Play, SearchX, Unplug } from 'lucide-react';
import type { ReactNode } from 'react';
import type { ShownLine } from '../lib/log-lines';
import type { LiveLogStop } from '../lib/live-log-stream';
import type { PodLogsState } from '../hooks/use-pod-logs';
import { LogView } from './log-view';

function Centered({ children, testId }: { children: ReactNode; testId: string }) {
  return (
    <div
      data-testid={testId}
      className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-[12px] text-muted"
    >
      {children}
    </div>
  );
}

const action =
  'mt-1 inline-flex h-7 items-center gap-1.5 rounded-md border border-border bg-surface px-3 text-foreground hover:bg-surface-hover';

const stopTexts: Record<LiveLogStop, string> = {
  ended: 'The log stream has ended.',
  failed: 'The live log stream was interrupted.',
};

function StreamStopped({ how, onResume }: { how: LiveLogStop; onResume: () => void }) {
  return (
    <div
      data-testid="logs-stream-stopped"
      data-stop={how}
      className="flex items-center gap-2 border-t border-border bg-surface px-4 py-1.5 text-[12px]"
    >
      <Unplug className="h-3.5 w-3.5 text-amber-500" />
      <span className="text-muted">{stopTexts[how]}</span>
      <button type="button" data-testid="logs-resume" onClick={onResume} className={`${action} mt-0 h-6`}>
        <Play className="h-3 w-3" /> Resume
      </button>
    </div>
  );
}

export function LogBody({
  logs,
  shown,
  search,
  onClearSearch,
  bottomRequest,
}: {
  logs: PodLogsState;
  shown: readonly ShownLine[];
  search: string;
  onClearSearch: () => void;
  bottomRequest: number;
}) {
  const stopped = logs.following && logs.liveStop ? <StreamStopped how={logs.liveStop} onResume={logs.resume} /> : null;
  let content: ReactNode;
  if (logs.isLoading && logs.lines.length === 0) {
    content = (
      <Centered testId="logs-loading">
        <LoaderCircle className="h-5 w-5 animate-spin" />
        Fetching log lines from cluster...
      </Centered>
    );
  } else if (logs.previousNotFound || (logs.previous && logs.lines.length === 0 && !logs.isLoading)) {
    content = (
      <Centered testId="logs-no-previous">
        <FileX className="h-6 w-6" />
        <div className="text-[13px] font-semibold text-foreground">No Previous Terminated Container Found</div>
        <p className="max-w-md">
          Container {logs.container || logs.ref?.name} has 0 restarts and has never terminated. Previous logs are only
          recorded after a container crashes or restarts.
        </p>
        <button type="button" onClick={logs.returnToActive} className={action}>
          Return to Active Running Logs
        </button>
      </Centered>
    );
  } else if (shown.length === 0 && search) {
    content = (
      <Centered testId="logs-no-match">
        <SearchX className="h-6 w-6" />
        <div className="text-[13px] font-semibold text-foreground">No log entries matching &quot;{search}&quot;</div>
        <p>Try adjusting your search query or clear the filter to see all lines.</p>
        <button type="button" onClick={onClearSearch} className={action}>
          Clear Search Filter
        </button>
      </Centered>
    );
  } else if (shown.length === 0) {
    content = (
      <Centered testId="logs-empty">
        <FileX className="h-6 w-6" />
        <div className="text-[13px] font-semibold text-foreground">No logs available</div>
        <p>The container has not emitted any stdout or stderr messages yet.</p>
      </Centered>
    );
  } else {
    content = (
      <LogView
        lines={shown}
        wrap={logs.wrapLines}
        showLineNumbers={logs.showLineNumbers}
        stickToBottom={logs.following}
        bottomRequest={bottomRequest}
      />
    );
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col bg-background">
      {content}
      {stopped}
    </div>
  );
}
