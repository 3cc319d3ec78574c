import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { shellCommand, shellQuote } from './quote';

describe('shellQuote', () => {
  it.each([
    ['web-1', 'web-1'],
    ['8080:8080', '8080:8080'],
    ['', "''"],
    ['my pod', "'my pod'"],
    ["it's", "'it'\\''s'"],
    ['$(rm -rf ~)', "'$(rm -rf ~)'"],
    ['a;b|c&`d`', "'a;b|c&`d`'"],
    ['-n\nx', "'-n\nx'"],
  ])('%j gives %j', (value, quoted) => {
    expect(shellQuote(value)).toBe(quoted);
  });

  // The shell itself reads each quoted value back as one unchanged word.
  it.each(['my pod', "it's", '$(touch /tmp/never)', '`id`', '"double" \\ back', 'tab\tnew\nline', '*'])(
    '%j survives a POSIX shell as one word',
    (value) => {
      const out = execFileSync('sh', ['-c', `printf '%s\\0' ${shellCommand(value)}`]).toString();
      expect(out).toBe(`${value}\0`);
    },
  );
});
