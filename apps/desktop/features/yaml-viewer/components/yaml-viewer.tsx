'use client';

import { Check, Copy, Download, FileCode, LoaderCircle, RefreshCw, WrapText } from 'lucide-react';
import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { cn } from '@/lib/cn';
import { fixedRows, measuredRows, rowWindow } from '@/lib/virtual/row-window';
import { useScrollViewport } from '@/lib/virtual/use-scroll-viewport';
import { countMatchingLines, lineMatches, searchPattern, utf8ByteLength, viewerLines } from '../lib/text-measures';
import { lineTokenCache } from '../lib/yaml-tokens';
import { YamlLine } from './yaml-line';
import { ToolButton, YamlSearch } from './yaml-search';

export const YAML_LINE_HEIGHT = 20;
const OVERSCAN_LINES = 12;
// Width of one monospace character at the body's 12 px size, until measured.
const DEFAULT_CHAR_WIDTH = 7.2;

export interface YamlViewerProps {
  yaml: string;
  isLoading: boolean;
  onCopy: () => void;
  onDownload: () => void;
  onRetry?: () => void;
  copiedYaml: boolean;
  resourceName?: string;
}

// Read-only listing of a resource's YAML. Only the lines in view are
// tokenized and rendered, so a 1 MiB object scrolls and searches like a small one.
export function YamlViewer({
  yaml,
  isLoading,
  onCopy,
  onDownload,
  onRetry,
  copiedYaml,
  resourceName,
}: YamlViewerProps) {
  const [search, setSearch] = useState('');
  const [searchOpen, setSearchOpen] = useState(false);
  const [wrap, setWrap] = useState(true);
  const { ref: bodyRef, viewport } = useScrollViewport<HTMLDivElement>();
  const probe = useRef<HTMLSpanElement>(null);
  const [charWidth, setCharWidth] = useState(DEFAULT_CHAR_WIDTH);

  const lines = useMemo(() => viewerLines(yaml), [yaml]);
  const bytes = useMemo(() => utf8ByteLength(yaml), [yaml]);
  const widest = useMemo(() => lines.reduce((w, line) => Math.max(w, line.length), 0), [lines]);
  const tokensOf = useMemo(() => lineTokenCache(lines), [lines]);
  const pattern = useMemo(() => searchPattern(search), [search]);
  const matchCount = useMemo(() => countMatchingLines(lines, pattern), [lines, pattern]);

  useLayoutEffect(() => {
    const width = probe.current?.getBoundingClientRect().width ?? 0;
    if (width > 0) setCharWidth(width / 10);
  }, [isLoading]);

  const gutterCh = String(Math.max(lines.length, 1)).length;
  const textWidth = viewport.width - (gutterCh + 2) * charWidth - 16;
  const charsPerRow = Math.max(1, Math.floor(textWidth / charWidth));
  const layout = useMemo(() => {
    if (!wrap) return fixedRows(lines.length, YAML_LINE_HEIGHT);
    const heights = new Float64Array(lines.length);
    for (let i = 0; i < lines.length; i++) {
      heights[i] = YAML_LINE_HEIGHT * Math.max(1, Math.ceil(lines[i]!.length / charsPerRow));
    }
    return measuredRows(heights);
  }, [lines, wrap, charsPerRow]);
  const shown = rowWindow(layout, viewport.scrollTop, viewport.height, OVERSCAN_LINES);

  const closeSearch = () => {
    setSearch('');
    setSearchOpen(false);
  };

  return (
    <div className="flex h-full min-h-0 flex-col overflow-hidden rounded-lg border border-border bg-surface">
      <div className="flex items-center justify-between gap-2 border-b border-border px-3 py-2">
        <div className="flex min-w-0 items-center gap-2">
          <FileCode className="h-4 w-4 shrink-0 text-muted" />
          <span className="truncate font-mono text-xs text-foreground">{`${resourceName || 'manifest'}.yaml`}</span>
          <span className="rounded border border-border px-1.5 text-[10px] font-semibold text-muted">YAML</span>
        </div>
        <div className="flex items-center gap-1">
          <YamlSearch
            open={searchOpen}
            text={search}
            matchCount={matchCount}
            onOpen={() => setSearchOpen(true)}
            onChange={setSearch}
            onClose={closeSearch}
          />
          <ToolButton
            tooltip={wrap ? 'Disable word wrap' : 'Enable word wrap'}
            label={wrap ? 'Disable Word Wrap' : 'Enable Word Wrap'}
            pressed={wrap}
            onClick={() => setWrap((on) => !on)}
          >
            <WrapText className="h-3.5 w-3.5" />
          </ToolButton>
          {onRetry ? (
            <ToolButton
              tooltip="Re-fetch YAML manifest"
              label="Re-fetch YAML manifest from cluster"
              disabled={isLoading}
              onClick={onRetry}
            >
              <RefreshCw className={cn('h-3.5 w-3.5', isLoading && 'animate-spin')} />
            </ToolButton>
          ) : null}
          <ToolButton
            tooltip="Download YAML file"
            label="Download YAML to file"
            disabled={isLoading}
            onClick={onDownload}
          >
            <Download className="h-3.5 w-3.5" />
          </ToolButton>
          <ToolButton
            tooltip={copiedYaml ? 'Copied to clipboard' : 'Copy YAML to clipboard'}
            label="Copy YAML to clipboard"
            disabled={isLoading}
            onClick={onCopy}
          >
            {copiedYaml ? <Check className="h-3.5 w-3.5 text-emerald-500" /> : <Copy className="h-3.5 w-3.5" />}
            {copiedYaml ? 'Copied' : 'Copy'}
          </ToolButton>
        </div>
      </div>

      {isLoading ? (
        <div className="flex min-h-0 flex-1 items-center justify-center gap-2 bg-[#1e1e1e] text-xs text-slate-400">
          <LoaderCircle className="h-4 w-4 animate-spin" />
          Fetching live manifest from cluster...
        </div>
      ) : (
        <div
          ref={bodyRef}
          data-testid="yaml-viewer-body"
          // Scrolled from the keyboard, too.
          tabIndex={0}
          role="region"
          aria-label="YAML manifest"
          className="relative min-h-0 flex-1 overflow-auto bg-[#1e1e1e] py-2 font-mono text-xs leading-5 text-[#d4d4d4]"
        >
          <span ref={probe} aria-hidden className="invisible absolute whitespace-pre">
            0000000000
          </span>
          <div className="px-2" style={wrap ? undefined : { minWidth: `${widest + gutterCh + 4}ch` }}>
            <div style={{ height: shown.before }} />
            {lines.slice(shown.start, shown.end).map((line, k) => {
              const index = shown.start + k;
              return (
                <YamlLine
                  key={index}
                  number={index + 1}
                  tokens={tokensOf(index)}
                  matched={pattern !== null && lineMatches(line, pattern)}
                  pattern={pattern}
                  wrap={wrap}
                  gutterCh={gutterCh}
                />
              );
            })}
            <div style={{ height: shown.after }} />
          </div>
        </div>
      )}

      <div className="flex items-center justify-between border-t border-border px-3 py-1.5 text-[11px] text-muted">
        <span>Kubernetes YAML • UTF-8 • Spaces: 2</span>
        <span data-testid="yaml-viewer-size">{`${lines.length} lines • ${bytes} bytes`}</span>
      </div>
    </div>
  );
}
