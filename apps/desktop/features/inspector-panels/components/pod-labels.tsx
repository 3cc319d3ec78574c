'use client';

import { Check, Copy, Tag } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Tooltip } from '@/components/ui';
import { COPIED_MARK_MS, CopyButton, copyToClipboard } from '@/features/workloads';
import { cn } from '@/lib/cn';
import { filterLabels, LABEL_FILTER_THRESHOLD, labelsYaml, labelText, splitLabelKey } from '../lib/pod-rules';
import { Section, SectionHeading } from './section-heading';

function LabelChip({ k, v }: { k: string; v: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const text = labelText(k, v);
  const { prefix, rest } = splitLabelKey(k);
  const copy = async () => {
    if (!(await copyToClipboard(text, `Copied: ${text}`))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  };
  return (
    <Tooltip content={`Click to copy: ${text}`}>
      <button
        type="button"
        data-testid="label-chip"
        onClick={() => void copy()}
        className="inline-flex max-w-full items-center gap-0.5 truncate rounded border border-border-subtle bg-surface-hover px-1.5 py-0.5 font-mono text-[11px] hover:border-border"
      >
        <span className="text-muted/70">{prefix}</span>
        <span>{rest}</span>
        <span className="text-muted">=</span>
        <span className="truncate">{v}</span>
        {copied && <Check className="ml-1 size-3 text-emerald-500" aria-hidden />}
      </button>
    </Tooltip>
  );
}

function LabelTable({ entries }: { entries: Array<[string, string]> }) {
  return (
    <table className="w-full text-left text-[12px]">
      <thead className="text-[10px] uppercase tracking-wide text-muted">
        <tr>
          <th className="py-1 font-medium">Key</th>
          <th className="py-1 font-medium">Value</th>
          <th className="w-6" />
        </tr>
      </thead>
      <tbody className="font-mono">
        {entries.map(([k, v]) => (
          <tr key={k} className="border-t border-border-subtle">
            <td className="break-all py-1 pr-3">{k}</td>
            <td className="break-all py-1 pr-3">{v}</td>
            <td>
              <CopyButton text={labelText(k, v)} success={`Copied: ${labelText(k, v)}`} label="Copy Label" />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function PodLabels({ labels }: { labels: Record<string, string> }) {
  const [filter, setFilter] = useState('');
  const [view, setView] = useState<'chips' | 'table'>('chips');
  const count = Object.keys(labels).length;
  if (count === 0) return null;
  const entries = filterLabels(labels, filter);
  const switchClass = (on: boolean) =>
    cn(
      'rounded px-2 py-0.5 text-[11px]',
      on ? 'bg-surface-active text-foreground' : 'text-muted hover:text-foreground',
    );
  return (
    <Section testId="pod-labels">
      <SectionHeading icon={Tag} aside={<span className="font-mono">{count}</span>}>
        Labels
      </SectionHeading>
      <div className="mb-2 flex flex-wrap items-center gap-2">
        {count > LABEL_FILTER_THRESHOLD && (
          <input
            value={filter}
            onChange={(e) => setFilter(e.target.value)}
            placeholder="Filter labels..."
            className="h-7 min-w-40 flex-1 rounded-md border border-border bg-background px-2 text-[12px] outline-none focus:border-accent"
          />
        )}
        <div className="flex rounded-md border border-border p-0.5">
          <button
            type="button"
            aria-pressed={view === 'chips'}
            className={switchClass(view === 'chips')}
            onClick={() => setView('chips')}
          >
            Chips View
          </button>
          <button
            type="button"
            aria-pressed={view === 'table'}
            className={switchClass(view === 'table')}
            onClick={() => setView('table')}
          >
            Table View
          </button>
        </div>
        <button
          type="button"
          onClick={() => void copyToClipboard(labelsYaml(labels), 'All labels copied to clipboard')}
          className="ml-auto inline-flex items-center gap-1 text-[11px] text-muted hover:text-foreground"
        >
          <Copy className="size-3" aria-hidden /> Copy All Labels
        </button>
      </div>
      {entries.length === 0 ? (
        <p className="text-[12px] text-muted">No labels match “{filter}”</p>
      ) : view === 'chips' ? (
        <div className="flex flex-wrap gap-1.5">
          {entries.map(([k, v]) => (
            <LabelChip key={k} k={k} v={v} />
          ))}
        </div>
      ) : (
        <LabelTable entries={entries} />
      )}
    </Section>
  );
}
