'use client';

// "kubectl equivalent": the command text and a copy button that says "Copied" for a moment.

import { Check, Copy } from 'lucide-react';
import { useCopy } from '@/components/ui/hooks/use-copy';

export function KubectlEquivalent({
  command,
  toast,
  flagMs,
  testId,
}: {
  command: string;
  toast: string;
  flagMs: number;
  testId?: string;
}) {
  const { copied, copy } = useCopy(toast, { flagMs });
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center justify-between">
        <span className="text-[11px] font-medium tracking-wide text-muted uppercase">kubectl equivalent</span>
        <button
          type="button"
          onClick={() => void copy(command)}
          className="inline-flex h-6 items-center gap-1 rounded-md border bg-surface px-2 text-[11px] hover:bg-surface-hover"
        >
          {copied ? <Check className="size-3 text-emerald-500" /> : <Copy className="size-3" />}
          {copied ? 'Copied' : 'Copy'}
        </button>
      </div>
      <pre
        data-testid={testId}
        className="rounded-md border bg-background px-2.5 py-2 font-mono text-[11px] break-all whitespace-pre-wrap"
      >
        {command}
      </pre>
    </div>
  );
}
