import { describe, expect, it } from 'vitest';
import {
  countMatchingLines,
  lineMatches,
  markPieces,
  searchPattern,
  utf8ByteLength,
  viewerLines,
} from './lib/text-measures';
import { tokenizeLine, tokenizeScalar, type Token } from './lib/yaml-tokens';

// "text|class" per token.
const shape = (tokens: Token[]) => tokens.map((t) => `${t.text}|${t.cls}`);

describe('tokenizeLine', () => {
  it.each([
    ['empty line', '', ['|plain']],
    ['blank line', '   ', ['   |plain']],
    ['comment', '  # note', ['  |plain', '# note|comment']],
    ['document marker', '---', ['---|marker']],
    ['document end', '...', ['...|marker']],
    ['lone dash', '-', ['-|marker']],
    ['key without value', 'metadata:', ['metadata|key', ':|colon']],
    [
      'indented key, value and trailing comment',
      '    image: nginx # pinned',
      ['    |plain', 'image|key', ':|colon', ' |plain', 'nginx|string', ' # pinned|comment'],
    ],
    ['list item with a key', '- name: web', ['- |marker', 'name|key', ':|colon', ' |plain', 'web|string']],
    ['plain list item', '  - web', ['  |plain', '- |marker', 'web|string']],
    ['nested dashes', '- - a', ['- |marker', '- |marker', 'a|string']],
    [
      'quoted key',
      '"app.kubernetes.io/name": web',
      ['"app.kubernetes.io/name"|key', ':|colon', ' |plain', 'web|string'],
    ],
    ['single-quoted key', "'a:b': 1", ["'a:b'|key", ':|colon', ' |plain', '1|number']],
    ['value holding a colon', 'image: nginx:1.27', ['image|key', ':|colon', ' |plain', 'nginx:1.27|string']],
    ['block scalar', 'script: |-', ['script|key', ':|colon', ' |plain', '|-|blockScalar']],
    ['boolean', 'enabled: True', ['enabled|key', ':|colon', ' |plain', 'True|literal']],
    ['null tilde', 'x: ~', ['x|key', ':|colon', ' |plain', '~|literal']],
    ['quoted string', 'x: "yes"', ['x|key', ':|colon', ' |plain', '"yes"|string']],
    [
      'template range with a field reference',
      '{{- range .Values.items }}',
      [
        '{{-|templateDelimiter',
        ' |templateText',
        'range|templateKeyword',
        ' |templateText',
        '.Values.items|templateField',
        ' |templateText',
        '}}|templateDelimiter',
      ],
    ],
    [
      'template value after a key',
      'replicas: {{ .Values.replicas }}',
      [
        'replicas|key',
        ':|colon',
        ' |plain',
        '{{|templateDelimiter',
        ' |templateText',
        '.Values.replicas|templateField',
        ' |templateText',
        '}}|templateDelimiter',
      ],
    ],
    [
      'a keyword inside a field reference stays part of it',
      '{{ .Values.secret }}',
      [
        '{{|templateDelimiter',
        ' |templateText',
        '.Values.secret|templateField',
        ' |templateText',
        '}}|templateDelimiter',
      ],
    ],
    ['export line', 'export TOKEN', ['export|export', ' |templateText', 'TOKEN|templateText']],
    [
      'quoted text and secret in a template',
      '{{ secret "db" }}',
      [
        '{{|templateDelimiter',
        ' |templateText',
        'secret|secret',
        ' |templateText',
        '"db"|string',
        ' |templateText',
        '}}|templateDelimiter',
      ],
    ],
  ])('%s', (_name, line, expected) => {
    expect(shape(tokenizeLine(line))).toEqual(expected);
  });
});

describe('tokenizeScalar', () => {
  it.each([
    ['500m', 'number'],
    ['2Gi', 'number'],
    ['1.5e3', 'number'],
    ['-3', 'number'],
    ['.5', 'number'],
    ['10Gb', 'string'],
    ['1.2.3', 'string'],
    ['NULL', 'literal'],
    ['no', 'literal'],
    ['>+', 'blockScalar'],
    ["'it'", 'string'],
    ['"half', 'string'],
  ])('%s is a %s', (text, cls) => {
    expect(shape(tokenizeScalar(text))).toEqual([`${text}|${cls}`]);
  });
});

describe('viewer text measures', () => {
  it.each([
    ['empty', '', 0],
    ['ASCII', 'a: b\n', 5],
    ['two-byte letters', 'grüße', 7],
    ['three-byte letters', '日本', 6],
    ['a four-byte emoji counted once', '🚀', 4],
    ['a lone surrogate as the replacement character', '\ud800x', 4],
    // Long enough to be measured in pieces, with a pair across the first cut.
    ['a pair across a piece boundary', `${'a'.repeat(16_383)}🚀${'é'.repeat(20_000)}`, 16_383 + 4 + 40_000],
    ['a lone surrogate at a piece boundary', `${'a'.repeat(16_383)}\ud800${'a'.repeat(10)}`, 16_383 + 3 + 10],
  ])('UTF-8 size of %s', (_name, text, bytes) => {
    expect(utf8ByteLength(text)).toBe(bytes);
    expect(bytes).toBe(new TextEncoder().encode(text).length);
  });

  it.each([
    ['', []],
    ['a', ['a']],
    ['a\n', ['a', '']],
  ])('lines of %j', (text, lines) => {
    expect(viewerLines(text)).toEqual(lines);
  });

  it.each([
    ['blank search matches nothing', '  ', ['a', 'b'], 0],
    ['ignores case', 'NGINX', ['image: nginx', 'name: web', 'Nginx'], 2],
    ['a dot is literal', 'a.b', ['a.b', 'axb', 'a.b.a.b'], 2],
    ['brackets are literal', '[0]', ['items[0]', 'items0'], 1],
  ])('match count: %s', (_name, search, lines, count) => {
    expect(countMatchingLines(lines, searchPattern(search))).toBe(count);
  });

  it('marks every occurrence in a token, ignoring case, also after the line was tested', () => {
    const pattern = searchPattern('A.b')!;
    expect(lineMatches('a.B.a.b', pattern)).toBe(true);
    expect(markPieces('a.B.a.b', pattern)).toEqual([
      { text: 'a.B', marked: true },
      { text: '.', marked: false },
      { text: 'a.b', marked: true },
    ]);
    expect(markPieces('axb', searchPattern('a.b'))).toEqual([{ text: 'axb', marked: false }]);
  });
});
