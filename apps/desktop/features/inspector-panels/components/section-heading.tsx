import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

export function SectionHeading({
  icon: Icon,
  children,
  aside,
}: {
  icon?: LucideIcon;
  children: ReactNode;
  aside?: ReactNode;
}) {
  return (
    <div className="mb-2 flex items-center gap-2 text-[11px] font-semibold uppercase tracking-wide text-muted">
      {Icon && <Icon className="size-3.5" aria-hidden />}
      <span>{children}</span>
      {aside !== undefined && <span className="ml-auto font-normal normal-case tracking-normal">{aside}</span>}
    </div>
  );
}

export function Section({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <section data-testid={testId} className="rounded-lg border border-border bg-surface p-3">
      {children}
    </section>
  );
}
