'use client';

// What a screen could not read, and why: said where its rows would be, so an
// empty screen is never taken for an empty cluster.

import { ShieldAlert, TriangleAlert } from 'lucide-react';
import { cn } from '@/lib/cn';
import { explainError } from '@/lib/errors/explain-error';
import { ErrorExplainer } from './error-explainer';

export interface ReadRefusalProps {
  // What was read, plural: "pods", "secrets", "events of this pod".
  what: string;
  namespace?: string;
  code?: string;
  message: string;
  className?: string;
}

export function readRefusalTitle(what: string, namespace: string | undefined, forbidden: boolean): string {
  const where = namespace ? ` in namespace ${namespace}` : '';
  return `${forbidden ? 'Not allowed to list' : 'Could not list'} ${what}${where}`;
}

export function ReadRefusal({ what, namespace, code, message, className }: ReadRefusalProps) {
  const explanation = explainError({ code, message });
  const forbidden = explanation.id === 'forbidden';
  const Icon = forbidden ? ShieldAlert : TriangleAlert;
  return (
    <div
      role="status"
      data-testid="read-refusal"
      data-explanation={explanation.id}
      className={cn('mx-auto flex max-w-xl flex-col items-center gap-2 px-6 py-10 text-center', className)}
    >
      <Icon className="size-6 text-amber-700 dark:text-amber-400" />
      <p className="text-[13px] font-semibold text-foreground">{readRefusalTitle(what, namespace, forbidden)}</p>
      <p className="text-[12px] text-muted">{explanation.title}.</p>
      <p
        data-testid="read-refusal-message"
        className="max-w-full break-words rounded-md border border-border bg-surface px-2 py-1 font-mono text-[11px] text-muted"
      >
        {message}
      </p>
      <ErrorExplainer code={code} message={message} />
    </div>
  );
}
