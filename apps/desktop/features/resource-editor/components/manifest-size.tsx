import { useDeferredValue, useMemo } from 'react';
import { lineCount, utf8ByteLength } from '@/features/yaml-viewer/lib/text-measures';

// "<n> lines · <m> bytes" of a manifest being edited; bytes as UTF-8, as the
// API server counts them.
// The counts may trail a fast typist by a frame rather than hold up a keystroke.
export function ManifestSize({ text: typed }: { text: string }) {
  const text = useDeferredValue(typed);
  const lines = useMemo(() => lineCount(text), [text]);
  const bytes = useMemo(() => utf8ByteLength(text), [text]);
  return (
    <span
      data-testid="manifest-size"
      className="font-mono text-[11px] text-muted tabular-nums"
    >{`${lines} lines · ${bytes} bytes`}</span>
  );
}
