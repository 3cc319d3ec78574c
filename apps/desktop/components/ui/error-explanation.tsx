'use client';

import { ArrowRight } from 'lucide-react';
import { explainError, type ExplainableError } from '@/lib/errors/explain-error';
import { useTabStore } from '@/stores/tab-store';

export function ErrorExplanation({ code, title, message }: ExplainableError) {
  const explanation = explainError({ code, title, message });
  const openTab = useTabStore((s) => s.openTab);
  const action = explanation.action;
  return (
    <div
      data-testid="error-explanation-content"
      data-explanation={explanation.id}
      className="space-y-3 text-left text-[12px]"
    >
      <div>
        <p className="font-semibold text-foreground">{explanation.title}</p>
        <p className="mt-1 text-muted">{explanation.meaning}</p>
      </div>
      <div>
        <p className="mb-1 font-medium text-foreground">Common causes</p>
        <ul className="space-y-1">
          {explanation.commonCauses.map((cause) => (
            <li key={cause} className="flex gap-2 text-muted">
              <span aria-hidden className="mt-1.5 size-1.5 shrink-0 rounded-full bg-amber-500" />
              {cause}
            </li>
          ))}
        </ul>
      </div>
      <div>
        <p className="mb-1 font-medium text-foreground">What to do next</p>
        <ol className="space-y-1">
          {explanation.nextSteps.map((step, i) => (
            <li key={step} className="flex gap-2 text-muted">
              <span className="font-mono text-foreground">{i + 1}.</span>
              {step}
            </li>
          ))}
        </ol>
      </div>
      {action ? (
        <button
          type="button"
          onClick={() => openTab({ id: action.tabId, title: action.tabTitle, closable: true })}
          className="inline-flex items-center gap-1 rounded-md border border-amber-500/30 px-2 py-1 font-medium text-amber-700 hover:bg-amber-500/10 dark:text-amber-400"
        >
          {action.label}
          <ArrowRight className="size-3" />
        </button>
      ) : null}
    </div>
  );
}
