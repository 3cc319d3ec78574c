// The key/value entries of the config map and secret editor, and the checks
// they pass before anything is sent.

import { lineCount, utf8ByteLength } from '@/features/yaml-viewer/lib/text-measures';

export interface DataEntry {
  id: string;
  key: string;
  value: string;
  // A secret value that is base64 text (bytes that are not valid UTF-8).
  binary: boolean;
}

// The API server's limit on an object's data.
export const MAX_DATA_BYTES = 1_048_576;

const KEY_CHARACTERS = /^[A-Za-z0-9._-]+$/;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

export function newEntryId(now: number = Date.now()): string {
  return `${now}-${Math.random().toString(36).slice(2, 10)}`;
}

// Length of what a base64 text decodes to; null when it is not base64.
export function decodedLength(text: string): number | null {
  const compact = text.replace(/\s+/g, '');
  if (!BASE64.test(compact)) return null;
  const padding = compact.endsWith('==') ? 2 : compact.endsWith('=') ? 1 : 0;
  return (compact.length / 4) * 3 - padding;
}

export function validateEntries(entries: DataEntry[], binaryData: Record<string, string> = {}): string | null {
  const seen = new Set<string>();
  let total = 0;
  for (const entry of entries) {
    const key = entry.key.trim();
    if (!key) return 'Every data entry needs a key.';
    if (!KEY_CHARACTERS.test(key))
      return `Key "${key}" may only contain letters, numbers, dots, dashes, and underscores.`;
    if (seen.has(key)) return `Duplicate key "${key}".`;
    seen.add(key);
    const size = entry.binary ? decodedLength(entry.value) : utf8ByteLength(entry.value);
    if (size === null) return `Value for "${key}" is not valid base64.`;
    total += key.length + size;
  }
  for (const [key, value] of Object.entries(binaryData)) {
    const size = decodedLength(value);
    if (size === null) return `Binary data for "${key}" is invalid.`;
    total += key.length + size;
  }
  return total > MAX_DATA_BYTES ? 'Data is larger than the Kubernetes 1 MiB limit.' : null;
}

// Number of lines shown beside a value: an empty value is one line.
export function valueLineCount(value: string): number {
  return Math.max(1, lineCount(value));
}

const byKey = (a: { key: string }, b: { key: string }) => a.key.localeCompare(b.key);

export function configMapEntries(data: Record<string, string>): DataEntry[] {
  return Object.entries(data)
    .map(([key, value]) => ({ id: newEntryId(), key, value, binary: false }))
    .sort(byKey);
}

export function secretEntries(entries: Array<{ key: string; value: string; binary: boolean }>): DataEntry[] {
  return entries.map((e) => ({ id: newEntryId(), key: e.key, value: e.value, binary: e.binary })).sort(byKey);
}
