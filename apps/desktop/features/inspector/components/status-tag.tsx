import { cn } from '@/lib/cn';
import { statusTone, type StatusTone } from '../lib/status-tone';

const toneClasses: Record<StatusTone, string> = {
  green: 'border-emerald-500/40 bg-emerald-500/10 text-emerald-800 dark:text-emerald-400',
  amber: 'border-amber-500/40 bg-amber-500/10 text-amber-700 dark:text-amber-400',
  grey: 'border-slate-400/40 bg-slate-500/10 text-slate-600 dark:text-slate-300',
  red: 'border-rose-500/40 bg-rose-500/10 text-rose-700 dark:text-rose-400',
};

// The header's status tag; its colour follows the exact status text.
export function StatusTag({ status }: { status: string }) {
  if (!status) return null;
  const tone = statusTone(status);
  return (
    <span
      data-testid="inspector-status-tag"
      data-tone={tone}
      className={cn('shrink-0 rounded border px-1.5 py-0.5 text-[10px] font-semibold', toneClasses[tone])}
    >
      {status}
    </span>
  );
}
