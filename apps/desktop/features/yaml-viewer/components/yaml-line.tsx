'use client';

import { memo } from 'react';
import { cn } from '@/lib/cn';
import { markPieces } from '../lib/text-measures';
import type { Token, TokenClass } from '../lib/yaml-tokens';

// Dark editor palette, the same in both themes.
export const tokenColours: Record<TokenClass, string> = {
  plain: '',
  comment: 'text-[#6a9955] italic',
  marker: 'text-[#569cd6] font-bold',
  key: 'text-[#9cdcfe]',
  colon: 'text-[#d4d4d4]',
  blockScalar: 'text-[#d7ba7d] font-bold',
  literal: 'text-[#569cd6] font-semibold',
  number: 'text-[#b5cea8]',
  string: 'text-[#ce9178]',
  templateDelimiter: 'text-[#ffd700] font-bold',
  templateKeyword: 'text-[#c586c0] font-semibold',
  export: 'text-[#4fc1ff] font-semibold',
  secret: 'text-[#dcdcaa]',
  templateField: 'text-[#8fd3fe]',
  templateText: 'text-[#cccccc]',
};

export interface YamlLineProps {
  number: number;
  tokens: Token[];
  matched: boolean;
  pattern: RegExp | null;
  wrap: boolean;
  gutterCh: number;
}

export const YamlLine = memo(function YamlLine({ number, tokens, matched, pattern, wrap, gutterCh }: YamlLineProps) {
  return (
    <div
      data-testid="yaml-line"
      data-matched={matched || undefined}
      className={cn('flex', matched && 'bg-yellow-400/15')}
    >
      <span
        className="shrink-0 pr-4 text-right text-[#8b949e] select-none"
        style={{ width: `${gutterCh + 2}ch` }}
        data-testid="yaml-line-number"
      >
        {number}
      </span>
      <span className={cn('min-w-0 flex-1', wrap ? 'break-all whitespace-pre-wrap' : 'whitespace-pre')}>
        {tokens.map((token, k) => (
          <span key={k} className={tokenColours[token.cls] || undefined}>
            {matched
              ? markPieces(token.text, pattern).map((piece, m) =>
                  piece.marked ? (
                    <mark key={m} className="rounded-sm bg-yellow-300/90 text-[#1e1e1e]">
                      {piece.text}
                    </mark>
                  ) : (
                    piece.text
                  ),
                )
              : token.text}
          </span>
        ))}
      </span>
    </div>
  );
});
