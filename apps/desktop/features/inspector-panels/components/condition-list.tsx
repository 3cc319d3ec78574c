import { CheckCircle2, Clock, XCircle } from 'lucide-react';
import { cn } from '@/lib/cn';
import { localDateTime } from '../lib/format';
import type { Condition, ConditionTone } from '../lib/condition-tones';
import { toneClass } from './tile';

const icons = { healthy: CheckCircle2, warning: Clock, muted: Clock, critical: XCircle };

const tagTint: Record<ConditionTone, string> = {
  healthy: 'border-emerald-500/30 bg-emerald-500/10',
  warning: 'border-amber-500/30 bg-amber-500/10',
  critical: 'border-rose-500/30 bg-rose-500/10',
  muted: 'border-border bg-surface-hover',
};

export function ConditionList({
  kind,
  conditions,
  toneOf,
}: {
  kind: string;
  conditions: Condition[];
  toneOf: (c: Condition) => ConditionTone;
}) {
  if (conditions.length === 0) {
    return <p className="p-4 text-[12px] text-muted">No {kind} conditions reported by the cluster.</p>;
  }
  return (
    <ul data-testid="condition-list" className="space-y-2">
      {conditions.map((c, i) => {
        const tone = toneOf(c);
        const Icon = icons[tone];
        const when = localDateTime(c.lastTransitionTime);
        return (
          <li
            key={`${c.type ?? ''}-${i}`}
            data-tone={tone}
            className="flex gap-2.5 rounded-lg border border-border bg-surface p-3"
          >
            <Icon className={cn('mt-0.5 size-4 shrink-0', toneClass(tone))} aria-hidden />
            <div className="min-w-0 flex-1 space-y-1">
              <div className="flex flex-wrap items-center gap-2">
                <span className="text-[13px] font-semibold">{c.type}</span>
                {c.reason && (
                  <span className="rounded border border-border px-1.5 font-mono text-[10px] text-muted">
                    {c.reason}
                  </span>
                )}
                <span
                  className={cn('ml-auto rounded border px-1.5 font-mono text-[10px]', tagTint[tone], toneClass(tone))}
                >
                  {c.status}
                </span>
              </div>
              {c.message && <p className="break-words text-[12px] text-muted">{c.message}</p>}
              {when && <p className="text-[11px] text-muted">Transitioned: {when}</p>}
            </div>
          </li>
        );
      })}
    </ul>
  );
}
