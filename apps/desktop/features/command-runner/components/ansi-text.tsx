'use client';

// Command output with its terminal colours shown as colours.

import { memo, useMemo } from 'react';
import { cn } from '@/lib/cn';
import { ansiToSpans, type AnsiColour } from '../lib/ansi-spans';

const colourClass: Record<AnsiColour, string> = {
  grey: 'text-slate-500',
  red: 'text-rose-400',
  green: 'text-emerald-400',
  amber: 'text-amber-400',
  sky: 'text-sky-400',
  purple: 'text-purple-400',
  cyan: 'text-cyan-400',
  light: 'text-slate-300',
};

export const AnsiText = memo(function AnsiText({ text, className }: { text: string; className?: string }) {
  const spans = useMemo(() => ansiToSpans(text), [text]);
  if (spans.length === 0) return null;
  return (
    <pre className={cn('font-mono text-[12px] break-all whitespace-pre-wrap', className)}>
      {spans.map((span, i) => (
        <span
          key={i}
          data-ansi={span.style.colour}
          className={cn(
            span.style.colour && colourClass[span.style.colour],
            span.style.bold && 'font-bold',
            span.style.dim && 'opacity-60',
            span.style.italic && 'italic',
            span.style.underline && 'underline',
          )}
        >
          {span.text}
        </span>
      ))}
    </pre>
  );
});
