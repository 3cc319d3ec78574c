import { useMemo } from 'react';
import { QUIET_MS } from '../lib/use-inspector-resource-editor';
import { useQuietValue } from '../lib/use-quiet-value';
import { lineCount, utf8ByteLength } from '@/features/yaml-viewer/lib/text-measures';

// "<n> lines · <m> bytes" of a manifest being edited; bytes as UTF-8, as the
// API server counts them.
// The counts follow the text when typing pauses rather than hold up a keystroke.
export function ManifestSize({ text: typed }: { text: string }) {
  const text = useQuietValue(typed, QUIET_MS);
  const lines = useMemo(() => lineCount(text), [text]);
  const bytes = useMemo(() => utf8ByteLength(text), [text]);
  return (
    <span
      data-testid="manifest-size"
      className="font-mono text-[11px] text-muted tabular-nums"
    >{`${lines} lines · ${bytes} bytes`}</span>
  );
}
