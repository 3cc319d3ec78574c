'use client';

import { ArrowDownToLine, ArrowUpFromLine, Grid3x3 } from 'lucide-react';
import { useState } from 'react';
import { cn } from '@/lib/cn';
import { directionVerdict, policyTypesText, type Direction, type DirectionVerdict } from '../lib/network-view';
import { num, str, type Row } from '../lib/row-fields';
import { TextChips } from './chips';
import { Section, SectionHeading } from './section-heading';
import { Tile, TileGrid } from './tile';

const verdictTint: Record<DirectionVerdict['verdict'], string> = {
  'N/A': 'border-border text-muted',
  Deny: 'border-rose-500/30 bg-rose-500/10 text-rose-700 dark:text-rose-400',
  Allow: 'border-emerald-500/30 bg-emerald-500/10 text-emerald-700 dark:text-emerald-400',
};

function DirectionButton({ v, chosen, onChoose }: { v: DirectionVerdict; chosen: boolean; onChoose: () => void }) {
  const Icon = v.direction === 'ingress' ? ArrowDownToLine : ArrowUpFromLine;
  return (
    <button
      type="button"
      aria-pressed={chosen}
      data-testid={`direction-${v.direction}`}
      onClick={onChoose}
      className={cn(
        'flex-1 rounded-md border p-2 text-left transition-colors',
        chosen ? 'border-accent bg-accent/10' : 'border-border hover:bg-surface-hover',
      )}
    >
      <div className="flex items-center gap-1.5 text-[12px] font-semibold capitalize">
        <Icon className="size-3.5" aria-hidden />
        {v.direction}
        <span
          data-testid="direction-badge"
          className={cn('ml-auto rounded border px-1.5 font-mono text-[10px] normal-case', verdictTint[v.verdict])}
        >
          {v.badge}
        </span>
      </div>
      <div className="mt-0.5 text-[11px] text-muted">{v.line}</div>
    </button>
  );
}

function DirectionDetail({ v }: { v: DirectionVerdict }) {
  return (
    <div data-testid="direction-detail" className="rounded-md border border-border-subtle p-2.5">
      <div className="mb-2 flex items-center gap-2 text-[12px]">
        <span className="font-semibold capitalize">{v.direction}</span>
        <span className="text-muted">{v.summary}</span>
        <span className={cn('ml-auto rounded border px-1.5 font-mono text-[10px]', verdictTint[v.verdict])}>
          {v.verdict}
        </span>
      </div>
      {v.explanation ? (
        <p className="text-[12px] text-muted">{v.explanation}</p>
      ) : (
        <ol className="space-y-2">
          {v.rules.map((r, i) => (
            <li key={i} className="space-y-1">
              <div className="text-[11px] font-semibold">Rule {i + 1}</div>
              <TextChips items={r.peers} empty="" />
              <TextChips items={r.ports} empty="" />
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

export function NetworkPolicySection({ row }: { row: Row }) {
  const [chosen, setChosen] = useState<Direction>('ingress');
  const verdicts = { ingress: directionVerdict(row, 'ingress'), egress: directionVerdict(row, 'egress') };
  return (
    <>
      <TileGrid>
        <Tile label="Pod Selector" value={str(row, 'podSelector')} />
        <Tile label="Types" value={policyTypesText(row)} />
        <Tile label="Ingress Rules" value={num(row, 'ingressRules')} />
        <Tile label="Egress Rules" value={num(row, 'egressRules')} />
      </TileGrid>
      <Section testId="traffic-matrix">
        <SectionHeading icon={Grid3x3}>Traffic Matrix</SectionHeading>
        <div className="mb-2 flex gap-2">
          {(['ingress', 'egress'] as const).map((d) => (
            <DirectionButton key={d} v={verdicts[d]} chosen={chosen === d} onChoose={() => setChosen(d)} />
          ))}
        </div>
        <DirectionDetail v={verdicts[chosen]} />
      </Section>
    </>
  );
}
