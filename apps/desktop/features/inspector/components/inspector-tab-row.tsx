import { cn } from '@/lib/cn';
import type { InspectorTab, InspectorTabId } from '../lib/inspector-tabs';

export function InspectorTabRow({
  tabs,
  active,
  onSelect,
}: {
  tabs: InspectorTab[];
  active: InspectorTabId;
  onSelect: (tab: InspectorTabId) => void;
}) {
  return (
    <div role="tablist" className="flex gap-1 overflow-x-auto border-b border-border px-3">
      {tabs.map((t) => (
        <button
          key={t.id}
          type="button"
          role="tab"
          data-testid={`inspector-tab-${t.id}`}
          aria-selected={t.id === active}
          onClick={() => onSelect(t.id)}
          className={cn(
            '-mb-px flex items-center gap-1.5 border-b-2 px-2.5 py-2 text-xs whitespace-nowrap',
            t.id === active
              ? 'border-accent font-semibold text-foreground'
              : 'border-transparent text-muted hover:text-foreground',
          )}
        >
          {t.label}
          {t.count !== undefined ? (
            <span className="rounded-full bg-surface-hover px-1.5 text-[10px] text-muted tabular-nums">{t.count}</span>
          ) : null}
        </button>
      ))}
    </div>
  );
}
