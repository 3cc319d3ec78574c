import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { shellCommand, shellDoubleQuote, shellQuote } from './quote';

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

describe('shellDoubleQuote', () => {
  it('keeps a plain directory in plain double quotes', () => {
    expect(shellDoubleQuote('/tmp')).toBe('"/tmp"');
  });

  it.each(['/tmp/my dir', '/srv/$(touch /tmp/never)', '/a/`id`', '/b/"q"', '/c/\\n', '/d/$HOME', "/e/it's"])(
    '%j survives a POSIX shell as one word',
    (value) => {
      const out = execFileSync('sh', ['-c', `printf '%s\\0' ${shellDoubleQuote(value)}`]).toString();
      expect(out).toBe(`${value}\0`);
    },
  );
});
