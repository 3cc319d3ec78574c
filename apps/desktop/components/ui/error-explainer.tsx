'use client';

import { ChevronDown, Lightbulb } from 'lucide-react';
import { useState } from 'react';
import { cn } from '@/lib/cn';
import type { ExplainableError } from '@/lib/errors/explain-error';
import { useLearningStore } from '@/stores/learning-store';
import { ErrorExplanation } from './error-explanation';

export function ErrorExplainer({ code, title, message }: ExplainableError) {
  const learningMode = useLearningStore((s) => s.learningMode);
  const [open, setOpen] = useState(false);
  if (!learningMode) return null;
  return (
    <div data-testid="error-explainer" className="w-full rounded-lg border border-amber-500/25 bg-amber-500/5 p-3">
      <button
        type="button"
        data-testid="error-explainer-toggle"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-2 text-[12px] font-medium text-amber-700 dark:text-amber-400"
      >
        <Lightbulb className="size-3.5" />
        What does this error mean?
        <ChevronDown className={cn('ml-auto size-3.5 transition-transform', open && 'rotate-180')} />
      </button>
      {open ? (
        <div className="mt-3">
          <ErrorExplanation code={code} title={title} message={message} />
        </div>
      ) : null}
    </div>
  );
}
