'use client';

// The pieces of a workload row's detail section: header, number tiles,
// property cells, notes, and the conditions, selector, images and labels columns.

import { Eye, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { StatusBadge, Tooltip } from '@/components/ui';
import type { StatusVariant } from '@/components/ui/status-badge';
import type { WorkloadCondition } from '@/lib/engine-api';
import { cn } from '@/lib/cn';

export type TileTone = 'healthy' | 'warning' | 'critical' | 'muted';

const toneText: Record<TileTone, string> = {
  healthy: 'text-emerald-600 dark:text-emerald-400',
  warning: 'text-amber-600 dark:text-amber-400',
  critical: 'text-rose-600 dark:text-rose-400',
  muted: 'text-muted',
};

export function Chip({ children, tone, title }: { children: ReactNode; tone?: 'warning' | 'healthy'; title?: string }) {
  return (
    <span
      title={title}
      className={cn(
        'inline-flex h-5 max-w-full items-center gap-1 truncate rounded border px-1.5 font-mono text-[10px]',
        tone === 'warning' && 'border-amber-500/30 bg-amber-500/10 text-amber-700 dark:text-amber-300',
        tone === 'healthy' && 'border-emerald-500/30 bg-emerald-500/10 text-emerald-700 dark:text-emerald-300',
        !tone && 'border-border bg-surface text-muted',
      )}
    >
      {children}
    </span>
  );
}

export function DetailHeader({
  icon: Icon,
  title,
  children,
  actions,
}: {
  icon: LucideIcon;
  title: string;
  children?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Icon className="size-4 text-accent" />
      <span className="text-[12px] font-semibold">{title}</span>
      {children}
      <div className="ml-auto flex items-center gap-2">{actions}</div>
    </div>
  );
}

export function DetailButton({
  label,
  icon: Icon = Eye,
  onClick,
}: {
  label: string;
  icon?: LucideIcon;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="inline-flex h-7 items-center gap-1 rounded-md border bg-surface px-2 text-[11px] hover:bg-surface-hover"
    >
      <Icon className="size-3" /> {label}
    </button>
  );
}

export interface Tile {
  label: string;
  value: ReactNode;
  tone?: TileTone;
}

export function Tiles({ tiles }: { tiles: readonly Tile[] }) {
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(110px,1fr))] gap-2">
      {tiles.map((t) => (
        <div key={t.label} data-testid="detail-tile" className="rounded-md border bg-surface px-2.5 py-1.5">
          <div className="text-[10px] tracking-wide text-muted uppercase">{t.label}</div>
          <div className={cn('font-mono text-[15px] font-semibold', t.tone && toneText[t.tone])}>{t.value}</div>
        </div>
      ))}
    </div>
  );
}

export function Properties({ cells }: { cells: ReadonlyArray<readonly [string, string]> }) {
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(150px,1fr))] gap-x-4 gap-y-2">
      {cells.map(([label, value]) => (
        <div key={label} data-testid="detail-property" className="min-w-0">
          <div className="text-[10px] tracking-wide text-muted uppercase">{label}</div>
          <Tooltip content={value}>
            <div className="truncate font-mono text-[11px]">{value}</div>
          </Tooltip>
        </div>
      ))}
    </div>
  );
}

export function Note({ tone, children }: { tone: 'warning' | 'critical'; children: ReactNode }) {
  return (
    <div
      data-testid="detail-note"
      className={cn(
        'rounded-md border px-3 py-2 text-[11px]',
        tone === 'warning'
          ? 'border-amber-500/30 bg-amber-500/10 text-amber-800 dark:text-amber-200'
          : 'border-rose-500/30 bg-rose-500/10 text-rose-800 dark:text-rose-200',
      )}
    >
      {children}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <div className="text-[10px] font-semibold tracking-wide text-muted uppercase">{title}</div>
      {children}
    </div>
  );
}

// How a condition's status shows: a badge of a tone, or plain text.
export type ConditionStatus = (c: WorkloadCondition) => StatusVariant | 'plain';

export function Conditions({
  conditions,
  emptyText,
  statusTone,
}: {
  conditions: readonly WorkloadCondition[] | null | undefined;
  emptyText: string;
  statusTone: ConditionStatus;
}) {
  const list = conditions ?? [];
  return (
    <Section title="Conditions">
      {list.length === 0 ? (
        <span className="text-[11px] text-muted">{emptyText}</span>
      ) : (
        list.map((c) => {
          const tone = statusTone(c);
          return (
            <div key={c.type} className="rounded-md border bg-surface px-2.5 py-1.5 text-[11px]">
              <div className="flex items-center gap-2">
                <span className="font-medium">{c.type}</span>
                {tone === 'plain' ? (
                  <span className="font-mono text-muted">{c.status}</span>
                ) : (
                  <StatusBadge size="xs" variant={tone} label={c.status} />
                )}
                {c.reason ? <span className="text-muted">{c.reason}</span> : null}
              </div>
              {c.message ? <div className="line-clamp-2 text-muted">{c.message}</div> : null}
            </div>
          );
        })
      )}
    </Section>
  );
}

const entries = (map: Record<string, string> | undefined) => Object.entries(map ?? {});

export function SelectorChips({ selector }: { selector: Record<string, string> | undefined }) {
  const list = entries(selector);
  return (
    <Section title="Selector">
      {list.length === 0 ? (
        <span className="text-[11px] text-muted">No label selector.</span>
      ) : (
        <div className="flex flex-wrap gap-1">
          {list.map(([k, v]) => (
            <Chip key={k}>
              {k}={v}
            </Chip>
          ))}
        </div>
      )}
    </Section>
  );
}

export function ImagesList({ images }: { images: readonly string[] | null | undefined }) {
  const list = images ?? [];
  return (
    <Section title="Images">
      {list.length === 0 ? (
        <span className="text-[11px] text-muted">No container images.</span>
      ) : (
        list.map((image) => (
          <span key={image} title={image} className="truncate font-mono text-[11px]">
            {image}
          </span>
        ))
      )}
    </Section>
  );
}

const SHOWN_LABELS = 8;

export function LabelChips({ labels }: { labels: Record<string, string> | undefined }) {
  const list = entries(labels);
  if (list.length === 0) return null;
  return (
    <Section title="Labels">
      <div className="flex flex-wrap gap-1">
        {list.slice(0, SHOWN_LABELS).map(([k, v]) => (
          <Chip key={k}>
            {k}={v}
          </Chip>
        ))}
      </div>
    </Section>
  );
}

export function DetailBody({ children }: { children: ReactNode }) {
  return <div className="flex flex-col gap-3 px-4 py-3 text-[12px]">{children}</div>;
}

export function DetailColumns({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-1 gap-4 md:grid-cols-2">{children}</div>;
}

// The two columns that close most detail sections: conditions, then selector, images and labels.
export function DetailFooter({
  conditions,
  emptyText,
  statusTone,
  selector,
  images,
  labels,
}: {
  conditions: readonly WorkloadCondition[] | null | undefined;
  emptyText: string;
  statusTone: ConditionStatus;
  selector: Record<string, string> | undefined;
  images: readonly string[] | null | undefined;
  labels?: Record<string, string>;
}) {
  return (
    <DetailColumns>
      <Conditions conditions={conditions} emptyText={emptyText} statusTone={statusTone} />
      <div className="flex flex-col gap-3">
        <SelectorChips selector={selector} />
        <ImagesList images={images} />
        <LabelChips labels={labels} />
      </div>
    </DetailColumns>
  );
}
