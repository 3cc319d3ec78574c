'use client';

import { ArrowRight, Check, CircleCheck, Copy, FolderOpen, Inbox, SearchX, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '@/lib/cn';
import { Tooltip } from './tooltip';
import { useCopy } from './hooks/use-copy';

export interface EmptyStateAction {
  label: string;
  icon?: LucideIcon;
  onClick: () => void;
}

export interface EmptyStateSuggestion {
  label: string;
  count?: number;
  onClick: () => void;
}

export interface EmptyStateProps {
  variant?: 'empty' | 'search' | 'healthy' | 'folder' | (string & {});
  title: ReactNode;
  description?: ReactNode;
  scopeBadge?: string;
  codeSnippet?: string;
  suggestions?: EmptyStateSuggestion[];
  action?: EmptyStateAction;
  secondaryAction?: EmptyStateAction;
  className?: string;
}

function VariantIcon({ variant }: { variant: string }) {
  if (variant === 'search') return <SearchX className="size-6 text-muted" />;
  if (variant === 'healthy') return <CircleCheck className="size-6 text-emerald-500" />;
  if (variant === 'folder') return <FolderOpen className="size-6 text-accent" />;
  return <Inbox className="size-6 text-muted" />;
}

function ActionButton({ action, primary }: { action: EmptyStateAction; primary: boolean }) {
  const Icon = action.icon;
  return (
    <button
      type="button"
      onClick={action.onClick}
      className={cn(
        'inline-flex h-8 items-center gap-1.5 rounded-md px-3 text-[12px] font-medium transition-colors',
        primary
          ? 'bg-accent text-accent-foreground hover:bg-accent-hover'
          : 'border bg-surface text-foreground hover:bg-surface-hover',
      )}
    >
      {Icon ? <Icon className="size-3.5" /> : null}
      {action.label}
    </button>
  );
}

export function EmptyState({
  variant = 'empty',
  title,
  description,
  scopeBadge,
  codeSnippet,
  suggestions,
  action,
  secondaryAction,
  className,
}: EmptyStateProps) {
  const { copied, copy } = useCopy('Command copied to clipboard');
  return (
    <div
      className={cn(
        'mx-auto flex max-w-xl animate-[fade-in_200ms_ease-out] flex-col items-center px-6 py-16 text-center',
        className,
      )}
    >
      <div className="mb-4 flex size-14 items-center justify-center rounded-2xl border bg-surface">
        <VariantIcon variant={variant} />
      </div>
      <h3 className="text-base font-semibold sm:text-lg">{title}</h3>
      {scopeBadge ? (
        <span className="mt-2 rounded-full border px-2 py-0.5 font-mono text-[11px] text-muted">{scopeBadge}</span>
      ) : null}
      {description ? <p className="mt-2 text-[13px] text-muted">{description}</p> : null}
      {suggestions && suggestions.length > 0 ? (
        <div className="mt-5 flex flex-col items-center gap-2">
          <span className="text-[11px] text-muted">Jump to active namespace:</span>
          <div className="flex flex-wrap justify-center gap-2">
            {suggestions.map((s) => (
              <button
                key={s.label}
                type="button"
                onClick={s.onClick}
                className="inline-flex items-center gap-1 rounded-md border bg-surface px-2 py-1 font-mono text-[11px] hover:bg-surface-hover"
              >
                {s.label}
                {s.count !== undefined ? <span className="text-muted">({s.count})</span> : null}
                <ArrowRight className="size-3" />
              </button>
            ))}
          </div>
        </div>
      ) : null}
      {codeSnippet ? (
        <div className="mt-5 flex w-full items-center gap-2 rounded-md border bg-surface px-3 py-2 text-left">
          <code className="flex-1 select-all truncate font-mono text-[12px]">{codeSnippet}</code>
          <Tooltip content={copied ? 'Copied to clipboard' : 'Copy command snippet'}>
            <button
              type="button"
              aria-label="Copy command snippet"
              onClick={() => void copy(codeSnippet)}
              className="rounded p-1 text-muted hover:bg-surface-hover hover:text-foreground"
            >
              {copied ? <Check className="size-3.5" /> : <Copy className="size-3.5" />}
            </button>
          </Tooltip>
        </div>
      ) : null}
      {action || secondaryAction ? (
        <div className="mt-6 flex gap-2">
          {action ? <ActionButton action={action} primary /> : null}
          {secondaryAction ? <ActionButton action={secondaryAction} primary={false} /> : null}
        </div>
      ) : null}
    </div>
  );
}
