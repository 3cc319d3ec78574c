'use client';

import { Search } from 'lucide-react';
import { useDeferredValue, useState } from 'react';
import { cn } from '@/lib/cn';
import { glossary, glossaryCategories } from '../lib/glossary';
import { matchesGlossary } from '../lib/learning-rules';

// The searchable glossary; the search is applied a little behind typing so
// the field stays responsive while the cards update.
export function GlossarySection() {
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<string>('All');
  const [expanded, setExpanded] = useState<string | null>(null);
  const deferred = useDeferredValue(search);
  const shown = glossary.filter((t) => matchesGlossary(t, category, deferred));

  return (
    <section data-testid="learning-glossary" className="space-y-4">
      <div>
        <h2 className="text-lg font-semibold">Glossary</h2>
        <p className="text-sm text-muted">
          Short definitions with analogies and the kubectl command that shows the same object.
        </p>
      </div>
      <div className="relative max-w-md">
        <Search
          className="pointer-events-none absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted"
          aria-hidden
        />
        <input
          type="search"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder="Search a term..."
          aria-label="Search the Kubernetes glossary"
          data-testid="learning-glossary-search"
          className="w-full rounded-md border border-border bg-surface py-2 pl-9 pr-3 text-sm outline-none focus:border-accent"
        />
      </div>
      <div className="flex flex-wrap gap-2">
        {glossaryCategories.map((c) => (
          <button
            key={c}
            type="button"
            aria-pressed={c === category}
            data-testid={`learning-glossary-category-${c.toLowerCase()}`}
            onClick={() => setCategory(c)}
            className={cn(
              'rounded-full border px-3 py-1 text-xs',
              c === category
                ? 'border-accent bg-accent/10 text-foreground'
                : 'border-border text-muted hover:text-foreground',
            )}
          >
            {c}
          </button>
        ))}
      </div>
      <div className="text-xs text-muted">
        {shown.length} of {glossary.length} terms
        {search.trim() ? <> · Filtered by &quot;{search}&quot;</> : null}
      </div>
      {shown.length === 0 ? (
        <div
          data-testid="learning-glossary-empty"
          className="rounded-md border border-dashed border-border p-8 text-center"
        >
          <div className="text-sm font-semibold">No matching terms</div>
          <div className="mt-1 text-xs text-muted">Try a shorter word or clear the category filter.</div>
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 2xl:grid-cols-3">
          {shown.map((t) => {
            const open = expanded === t.id;
            return (
              <div key={t.id} className="rounded-md border border-border bg-surface p-3">
                <button
                  type="button"
                  data-testid={`learning-glossary-term-${t.id}`}
                  aria-expanded={open}
                  onClick={() => setExpanded(open ? null : t.id)}
                  className="flex w-full items-baseline justify-between gap-2 text-left"
                >
                  <span className="text-sm font-semibold">{t.term}</span>
                  <span className="text-[11px] uppercase tracking-wide text-muted">{t.category}</span>
                </button>
                <p className="mt-1 text-sm text-muted">{t.plain}</p>
                {open ? (
                  <div className="mt-2 space-y-2">
                    {t.analogy ? (
                      <p className="text-sm">
                        <span className="font-medium">Think of it as:</span> {t.analogy}
                      </p>
                    ) : null}
                    {t.command ? (
                      <pre className="overflow-x-auto rounded bg-background px-3 py-2 font-mono text-xs">
                        <code>{t.command}</code>
                      </pre>
                    ) : null}
                  </div>
                ) : null}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
