import { Tooltip } from '@/components/ui';

export function Chip({ children, tooltip }: { children: React.ReactNode; tooltip?: string }) {
  const chip = (
    <span className="inline-flex max-w-full items-center truncate rounded border border-border-subtle bg-surface-hover px-1.5 py-0.5 font-mono text-[11px]">
      {children}
    </span>
  );
  return tooltip ? <Tooltip content={tooltip}>{chip}</Tooltip> : chip;
}

export function KeyValueChip({ k, v }: { k: string; v: string }) {
  return (
    <Chip tooltip={`${k}=${v}`}>
      <span className="shrink-0">{k}</span>
      <span className="text-muted">=</span>
      <span className="min-w-0 truncate">{v}</span>
    </Chip>
  );
}

// Key=value chips, the first `limit` of them and "+<n> more".
export function KeyValueChips({ map, limit, empty }: { map: Record<string, string>; limit?: number; empty?: string }) {
  const entries = Object.entries(map);
  if (entries.length === 0) return empty ? <p className="text-[12px] text-muted">{empty}</p> : null;
  const shown = limit === undefined ? entries : entries.slice(0, limit);
  return (
    <div className="flex flex-wrap gap-1.5">
      {shown.map(([k, v]) => (
        <KeyValueChip key={k} k={k} v={v} />
      ))}
      {entries.length > shown.length && (
        <span className="self-center text-[11px] text-muted">+{entries.length - shown.length} more</span>
      )}
    </div>
  );
}

export function TextChips({ items, empty }: { items: string[]; empty: string }) {
  if (items.length === 0) return <p className="text-[12px] text-muted">{empty}</p>;
  return (
    <div className="flex flex-wrap gap-1.5">
      {items.map((item, i) => (
        <Chip key={`${item}-${i}`} tooltip={item}>
          {item}
        </Chip>
      ))}
    </div>
  );
}
