'use client';

import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { Tooltip } from '@/components/ui';
import { CopyButton } from '@/features/workloads';
import { Disclosure } from './disclosure';
import { envCopyText, envShownValue, filterEnv, type EnvVar } from '../lib/pod-rules';

export function EnvList({ vars }: { vars: EnvVar[] }) {
  const [search, setSearch] = useState('');
  const [revealed, setRevealed] = useState(false);
  const shown = filterEnv(vars, search);
  return (
    <div data-testid="env-list" className="rounded-md border border-border-subtle">
      <Disclosure
        summary={
          <>
            Environment Variables
            <span className="font-mono">{vars.length}</span>
          </>
        }
        className="gap-2 px-2 py-1.5 font-medium"
      >
        <div className="space-y-1.5 border-t border-border-subtle p-2">
          <div className="flex items-center gap-2">
            <input
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder="Search env variables..."
              className="h-7 flex-1 rounded-md border border-border bg-background px-2 text-[12px] outline-none focus:border-accent"
            />
            <Tooltip content={revealed ? 'Mask sensitive values' : 'Reveal all values'}>
              <button
                type="button"
                onClick={() => setRevealed(!revealed)}
                className="inline-flex h-7 items-center gap-1 rounded-md border border-border px-2 text-[11px] hover:bg-surface-hover"
              >
                {revealed ? <EyeOff className="size-3" aria-hidden /> : <Eye className="size-3" aria-hidden />}
                {revealed ? 'Mask' : 'Reveal'}
              </button>
            </Tooltip>
          </div>
          {shown.length === 0 ? (
            <p className="text-[12px] text-muted">No environment variables match “{search}”</p>
          ) : (
            <ul className="space-y-1">
              {shown.map((v, i) => (
                <li
                  key={`${v.name}-${i}`}
                  data-testid="env-var"
                  className="flex items-center gap-2 font-mono text-[11px]"
                >
                  <span className="shrink-0 font-semibold">{v.name}</span>
                  {v.valueFrom && (
                    <span className="shrink-0 rounded border border-border px-1 text-[10px] text-muted">
                      {v.valueFrom}
                    </span>
                  )}
                  <span data-testid="env-value" className="min-w-0 flex-1 truncate text-muted">
                    {envShownValue(v, revealed)}
                  </span>
                  <CopyButton text={envCopyText(v)} success={`Copied ${v.name}`} label="Copy KEY=VALUE" />
                </li>
              ))}
            </ul>
          )}
        </div>
      </Disclosure>
    </div>
  );
}
