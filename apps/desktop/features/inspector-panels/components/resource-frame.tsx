import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { StatusBadge } from '@/components/ui';
import { localDateTime, scopeText } from '../lib/format';
import type { BadgeVariant } from '../lib/tones';

// The head every networking, configuration and access panel shares: icon,
// "<Kind> <title>", the record's status badge, namespace and creation time.
export function ResourceFrame({
  icon: Icon,
  heading,
  status,
  variant,
  namespace,
  created,
  testId,
  children,
}: {
  icon: LucideIcon;
  heading: string;
  status: string;
  variant: BadgeVariant;
  namespace: string | undefined;
  created: string | undefined;
  testId: string;
  children: ReactNode;
}) {
  return (
    <div data-testid={testId} className="space-y-3">
      <header className="flex flex-wrap items-center gap-2 rounded-lg border border-border bg-surface p-3">
        <Icon className="size-4 text-accent" aria-hidden />
        <h3 className="text-[14px] font-semibold">{heading}</h3>
        {status && <StatusBadge variant={variant} label={status} size="md" />}
        <span className="ml-auto text-[11px] text-muted">
          {scopeText(namespace)} · created {localDateTime(created) || '—'}
        </span>
      </header>
      {children}
    </div>
  );
}
