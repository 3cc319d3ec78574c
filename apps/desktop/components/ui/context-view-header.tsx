import type { ReactNode } from 'react';
import { StatusBadge } from './status-badge';

// The heading of a view that works on one context, with that context's badge.
export function ContextViewHeader({ title, line, context }: { title: string; line: ReactNode; context: string }) {
  return (
    <header className="flex flex-wrap items-start gap-3">
      <div className="min-w-0 flex-1">
        <h1 className="text-lg font-semibold">{title}</h1>
        <p className="text-[12px] text-muted">{line}</p>
      </div>
      <StatusBadge variant={context ? 'active' : 'offline'} label={context || 'no context'} size="md" />
    </header>
  );
}
