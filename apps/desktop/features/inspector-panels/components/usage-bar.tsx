import { cn } from '@/lib/cn';
import { barWidth, levelOf, type Level } from '../lib/node-rules';

const barColour: Record<Level, string> = {
  critical: 'bg-rose-500',
  warning: 'bg-amber-500',
  normal: 'bg-emerald-500',
};

const textColour: Record<Level, string> = {
  critical: 'text-rose-600 dark:text-rose-400',
  warning: 'text-amber-600 dark:text-amber-400',
  normal: '',
};

export const percentClass = (percent: number) => textColour[levelOf(percent)];

export function UsageBar({ percent, label }: { percent: number; label: string }) {
  return (
    <div
      role="meter"
      aria-label={label}
      aria-valuenow={barWidth(percent)}
      aria-valuemin={0}
      aria-valuemax={100}
      className="mt-1 h-1.5 w-full overflow-hidden rounded-full bg-surface-hover"
    >
      <div
        data-level={levelOf(percent)}
        className={cn('h-full rounded-full', barColour[levelOf(percent)])}
        style={{ width: `${barWidth(percent)}%` }}
      />
    </div>
  );
}
