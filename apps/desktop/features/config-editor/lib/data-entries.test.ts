import { describe, expect, it } from 'vitest';
import { decodedLength, MAX_DATA_BYTES, validateEntries, valueLineCount, type DataEntry } from './data-entries';

const entry = (key: string, value = 'v', binary = false): DataEntry => ({ id: key, key, value, binary });

describe('validateEntries', () => {
  it.each<[string, DataEntry[], Record<string, string>, string | null]>([
    ['valid keys', [entry('a.b_c-1'), entry('B')], {}, null],
    ['no entries', [], {}, null],
    ['blank key', [entry('  ')], {}, 'Every data entry needs a key.'],
    [
      'slash in a key',
      [entry('a/b')],
      {},
      'Key "a/b" may only contain letters, numbers, dots, dashes, and underscores.',
    ],
    [
      'non-ASCII letter',
      [entry('grüße')],
      {},
      'Key "grüße" may only contain letters, numbers, dots, dashes, and underscores.',
    ],
    ['keys equal after trimming', [entry('a'), entry(' a ')], {}, 'Duplicate key "a".'],
    ['first failure wins', [entry(''), entry('a/b')], {}, 'Every data entry needs a key.'],
    ['binary value not base64', [entry('cert', 'not base64!', true)], {}, 'Value for "cert" is not valid base64.'],
    ['binary value base64', [entry('cert', 'AAEC/w==', true)], {}, null],
    ['bad binaryData', [], { blob: '@@' }, 'Binary data for "blob" is invalid.'],
  ])('%s', (_name, entries, binaryData, result) => {
    expect(validateEntries(entries, binaryData)).toBe(result);
  });

  it.each([
    ['exactly 1 MiB of key and text', 'a', 'x'.repeat(MAX_DATA_BYTES - 1), null],
    ['one byte more', 'a', 'x'.repeat(MAX_DATA_BYTES), 'Data is larger than the Kubernetes 1 MiB limit.'],
    // Two-byte letters: counted in UTF-8 bytes, not characters.
    [
      'multi-byte text over the limit',
      'a',
      'ü'.repeat(MAX_DATA_BYTES / 2),
      'Data is larger than the Kubernetes 1 MiB limit.',
    ],
  ])('size: %s', (_name, key, value, result) => {
    expect(validateEntries([entry(key, value)])).toBe(result);
  });

  it('counts binary data by its decoded length', () => {
    const binaryData = { b: 'AAAA'.repeat((MAX_DATA_BYTES - 1) / 3) }; // 1 MiB less one byte, less the key
    expect(validateEntries([], binaryData)).toBeNull();
    expect(validateEntries([entry('c', '')], binaryData)).toBe('Data is larger than the Kubernetes 1 MiB limit.');
  });
});

describe('decodedLength', () => {
  it.each([
    ['', 0],
    ['AA==', 1],
    ['AAA=', 2],
    ['AAAA', 3],
    ['AAAA\nAAAA', 6],
    ['AAA', null],
    ['A===', null],
    ['**==', null],
  ])('%j', (text, length) => {
    expect(decodedLength(text)).toBe(length);
  });
});

describe('valueLineCount', () => {
  it.each([
    ['', 1],
    ['a', 1],
    ['a\nb', 2],
    ['a\n', 2],
  ])('%j has %i lines', (value, lines) => {
    expect(valueLineCount(value)).toBe(lines);
  });
});
