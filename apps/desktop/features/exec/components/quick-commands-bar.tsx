'use client';

// The quick diagnostic commands: typed into the terminal, or run by the Command Runner.

import { Tooltip } from '@/components/ui';
import { quickCommands } from '../lib/exec-commands';

export function QuickCommandsBar({ disabled, onPick }: { disabled: boolean; onPick: (command: string) => void }) {
  return (
    <div className="flex flex-wrap items-center gap-1.5 border-b border-border px-4 py-1.5 text-[11px]">
      <span className="text-muted">Quick Commands:</span>
      {quickCommands.map(([label, command]) => (
        <Tooltip key={label} content={command}>
          <button
            type="button"
            disabled={disabled}
            onClick={() => onPick(command)}
            className="h-6 rounded-full border border-border bg-surface px-2.5 hover:border-accent hover:text-accent disabled:cursor-not-allowed disabled:opacity-50"
          >
            {label}
          </button>
        </Tooltip>
      ))}
    </div>
  );
}
