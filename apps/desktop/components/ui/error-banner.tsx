'use client';

import { TriangleAlert, X } from 'lucide-react';
import { useState } from 'react';
import { cn } from '@/lib/cn';
import { useLearningStore } from '@/stores/learning-store';
import { ErrorExplanation } from './error-explanation';
import { Tooltip } from './tooltip';

export interface ErrorBannerProps {
  message: string;
  code?: string;
  title?: string;
  actionLabel?: string;
  onAction?: () => void;
  onDismiss?: () => void;
  className?: string;
}

export function ErrorBanner({ message, code, title, actionLabel, onAction, onDismiss, className }: ErrorBannerProps) {
  const learningMode = useLearningStore((s) => s.learningMode);
  const [open, setOpen] = useState(false);
  return (
    <div
      role="alert"
      data-testid="error-banner"
      className={cn('border-b border-rose-500/30 bg-rose-500/10', className)}
    >
      <div className="flex items-center gap-2 px-3 py-1.5 text-[12px] text-rose-700 dark:text-rose-400">
        <TriangleAlert className="size-3.5 shrink-0" />
        <span className="min-w-0 flex-1 truncate">{message}</span>
        {learningMode ? (
          <button
            type="button"
            data-testid="error-banner-explain"
            aria-expanded={open}
            onClick={() => setOpen((o) => !o)}
            className="shrink-0 rounded px-1.5 font-medium hover:bg-rose-500/10"
          >
            {open ? 'Hide' : 'Explain'}
          </button>
        ) : null}
        {actionLabel && onAction ? (
          <button type="button" onClick={onAction} className="shrink-0 font-medium underline underline-offset-2">
            {actionLabel}
          </button>
        ) : null}
        {onDismiss ? (
          <Tooltip content="Dismiss notice">
            <button
              type="button"
              aria-label="Dismiss notice"
              onClick={onDismiss}
              className="shrink-0 rounded p-0.5 hover:bg-rose-500/10"
            >
              <X className="size-3.5" />
            </button>
          </Tooltip>
        ) : null}
      </div>
      {learningMode && open ? (
        <div className="px-3 pb-3">
          <ErrorExplanation code={code} title={title} message={message} />
        </div>
      ) : null}
    </div>
  );
}
