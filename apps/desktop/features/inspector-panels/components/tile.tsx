import { Tooltip } from '@/components/ui';
import { cn } from '@/lib/cn';
import type { Tone } from '../lib/tones';

const toneText: Record<Tone, string> = {
  default: 'text-foreground',
  healthy: 'text-emerald-800 dark:text-emerald-400',
  warning: 'text-amber-800 dark:text-amber-400',
  critical: 'text-rose-700 dark:text-rose-400',
  muted: 'text-muted',
};

export const toneClass = (tone: Tone) => toneText[tone];

// A label over a value; an empty value shows "—".
export function Tile({ label, value, tone = 'default' }: { label: string; value: string | number; tone?: Tone }) {
  const text = value === '' ? '—' : String(value);
  return (
    <div
      data-testid="panel-tile"
      className="min-w-0 rounded-md border border-border-subtle bg-surface-elevated px-2.5 py-2"
    >
      <div className="truncate text-[10px] uppercase tracking-wide text-muted">{label}</div>
      <Tooltip content={text}>
        <div data-tone={tone} className={cn('truncate font-mono text-[13px] font-semibold', toneText[tone])}>
          {text}
        </div>
      </Tooltip>
    </div>
  );
}

export function TileGrid({ children }: { children: React.ReactNode }) {
  return <div className="grid grid-cols-[repeat(auto-fit,minmax(6.5rem,1fr))] gap-2">{children}</div>;
}

// A label and a value on one line, cut with the whole value as tooltip.
export function PropertyRow({ label, value }: { label: string; value: string | number }) {
  const text = value === '' ? '—' : String(value);
  return (
    <div className="flex min-w-0 items-baseline justify-between gap-3 border-b border-border-subtle py-1 text-[12px] last:border-b-0">
      <span className="shrink-0 text-muted">{label}</span>
      <Tooltip content={text}>
        <span className="min-w-0 truncate font-mono">{text}</span>
      </Tooltip>
    </div>
  );
}
