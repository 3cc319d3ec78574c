import { describe, expect, it } from 'vitest';
import {
  appendTrimmed,
  filterLines,
  lineTone,
  logFileName,
  parseStreamLine,
  splitTimestamp,
  textToLines,
} from './log-lines';

const numbered = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}`);

describe('the trim rule', () => {
  it.each([
    // [lines before, batch, tail, expected first, expected count]
    ['150 lines with tail 100 are all kept', 149, 1, 100, 'line 1', 150],
    ['151 lines with tail 100 keep the last 100', 150, 1, 100, 'line 52', 100],
    ['a batch larger than the tail keeps its own last lines', 10, 800, 500, 'line 311', 500],
    ['a batch into an empty log below the limit', 0, 7, 100, 'line 1', 7],
    ['5,000 lines stay below 7,500', 7000, 500, 5000, 'line 1', 7500],
  ])('%s', (_, before, batch, tail, first, count) => {
    const out = appendTrimmed(numbered(1, before), numbered(before + 1, before + batch), tail);
    expect(out).toHaveLength(count);
    expect(out[0]).toBe(first);
    expect(out.at(-1)).toBe(`line ${before + batch}`);
  });

  it('stays bounded over a long run of batches', () => {
    let lines: string[] = [];
    let n = 0;
    let longest = 0;
    for (let round = 0; round < 2000; round++) {
      const batch = numbered(n + 1, n + 1200);
      n += 1200;
      lines = appendTrimmed(lines, batch, 1000);
      longest = Math.max(longest, lines.length);
    }
    expect(longest).toBeLessThanOrEqual(1500);
    expect(lines.at(-1)).toBe(`line ${n}`);
  });
});

describe('stream lines', () => {
  it.each([
    ['a JSON string', '"GET /healthz 200"', 'GET /healthz 200'],
    ['escapes in JSON', '"tab\\there \\"quoted\\""', 'tab\there "quoted"'],
    ['data that is no JSON', 'plain text', 'plain text'],
    ['JSON that is no string', '{"a":1}', '{"a":1}'],
    ['a JSON number', '42', '42'],
    ['empty data', '', ''],
  ])('%s', (_, data, line) => {
    expect(parseStreamLine(data)).toBe(line);
  });
});

describe('snapshot text', () => {
  it.each([
    ['empty text has no lines', '', []],
    ['a final line feed adds no empty line', 'a\nb\n', ['a', 'b']],
    ['blank lines inside stay', 'a\n\nb', ['a', '', 'b']],
    ['one line without a line feed', 'only', ['only']],
  ])('%s', (_, text, lines) => {
    expect(textToLines(text)).toEqual(lines);
  });
});

describe('search', () => {
  const lines = ['GET /healthz 200', 'ERROR timeout', 'get /items 500', 'done'];

  it.each([
    ['no search shows every line', '', [0, 1, 2, 3]],
    ['ignores letter case', 'get', [0, 2]],
    ['matches inside words', 'out', [1]],
    ['no match', 'panic', []],
    ['regular-expression characters are literal', '/i.ems', []],
  ])('%s', (_, search, indexes) => {
    expect(filterLines(lines, search).map((l) => l.index)).toEqual(indexes);
  });
});

describe('line tones', () => {
  it.each([
    ['fatal error: out of memory', 'error'],
    ['Unhandled Exception in thread', 'error'],
    ['probe FAILED', 'error'],
    ['kernel panic', 'error'],
    ['warning: cache is cold', 'warning'],
    ['ALERT disk at 90%', 'warning'],
    ['a warning about an error', 'error'],
    ['GET /healthz 200', 'plain'],
  ])('%j is %s', (line, tone) => {
    expect(lineTone(line)).toBe(tone);
  });
});

describe('timestamps', () => {
  it.each([
    [
      '2024-05-01T10:00:02.000000000Z warning: cache is cold',
      '2024-05-01T10:00:02.000000000Z',
      'warning: cache is cold',
    ],
    ['2024-05-01T10:00:02Z x', '2024-05-01T10:00:02Z', 'x'],
    ['2024-05-01T12:00:02.5+02:00 local', '2024-05-01T12:00:02.5+02:00', 'local'],
  ])('%j splits off its stamp', (line, stamp, rest) => {
    expect(splitTimestamp(line)).toEqual({ stamp, rest });
  });

  it.each(['plain line', '2024-05-01 10:00:02 not RFC 3339', 'at 2024-05-01T10:00:02Z inside'])(
    '%j has none',
    (line) => {
      expect(splitTimestamp(line)).toBeNull();
    },
  );
});

describe('download name', () => {
  it.each([
    ['web-1', 'app', 'web-1-app.log'],
    ['web-1', '', 'web-1-logs.log'],
  ])('%s and %j give %s', (pod, container, name) => {
    expect(logFileName(pod, container)).toBe(name);
  });
});
