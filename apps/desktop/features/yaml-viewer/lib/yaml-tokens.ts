// Colours one line of YAML, templated manifests included, without parsing
// the document: each line is coloured on its own so only visible lines cost.

export type TokenClass =
  | 'plain'
  | 'comment'
  | 'marker'
  | 'key'
  | 'colon'
  | 'blockScalar'
  | 'literal'
  | 'number'
  | 'string'
  | 'templateDelimiter'
  | 'templateKeyword'
  | 'export'
  | 'secret'
  | 'templateField'
  | 'templateText';

export interface Token {
  text: string;
  cls: TokenClass;
}

const KEY_LINE = /^("(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^:\s][^:]*)(:)(\s*)(.*)$/;
const BLOCK_SCALAR = /^[|>][+-]?$/;
const LITERAL = /^(?:true|false|yes|no|null|~)$/i;
const NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?(?:Ki|Mi|Gi|Ti|Pi|Ei|m|k|M|G|T|P|E)?$/;
// Whitespace runs are split off too, so a field reference after a blank is
// recognised by its leading dot.
const TEMPLATE_PIECE =
  /(\{\{-?|-?\}\}|"(?:[^"\\]|\\.)*"|'[^']*'|(?<![\w.$-])(?:with|end|range|if|else|secret|export)(?![\w-])|\s+)/;
const TEMPLATE_KEYWORDS = new Set(['with', 'end', 'range', 'if', 'else']);

export function tokenizeTemplate(text: string): Token[] {
  const tokens: Token[] = [];
  for (const piece of text.split(TEMPLATE_PIECE)) {
    if (!piece) continue;
    tokens.push({ text: piece, cls: templateClass(piece) });
  }
  return tokens;
}

function templateClass(piece: string): TokenClass {
  if (piece.startsWith('{{') || piece.endsWith('}}')) return 'templateDelimiter';
  if (TEMPLATE_KEYWORDS.has(piece)) return 'templateKeyword';
  if (piece === 'export') return 'export';
  if (piece === 'secret') return 'secret';
  if (piece.length >= 2 && (piece[0] === '"' || piece[0] === "'")) return 'string';
  if (piece.startsWith('.')) return 'templateField';
  return 'templateText';
}

function isQuoted(text: string): boolean {
  const first = text[0];
  return text.length >= 2 && (first === '"' || first === "'") && text.at(-1) === first;
}

export function tokenizeScalar(text: string): Token[] {
  const comment = text.indexOf(' #');
  if (comment >= 0) {
    const before = text.slice(0, comment);
    return [...(before ? tokenizeScalar(before) : []), { text: text.slice(comment), cls: 'comment' }];
  }
  const trimmed = text.trim();
  if (BLOCK_SCALAR.test(trimmed)) return [{ text, cls: 'blockScalar' }];
  if (LITERAL.test(trimmed)) return [{ text, cls: 'literal' }];
  if (NUMBER.test(trimmed)) return [{ text, cls: 'number' }];
  if (isQuoted(trimmed)) return [{ text, cls: 'string' }];
  if (text.includes('{{')) return tokenizeTemplate(text);
  return [{ text, cls: 'string' }];
}

export function tokenizeLine(line: string): Token[] {
  if (line === '') return [{ text: '', cls: 'plain' }];
  const tokens: Token[] = [];
  let rest = line;
  for (;;) {
    const indent = rest.length - rest.trimStart().length;
    if (indent > 0) tokens.push({ text: rest.slice(0, indent), cls: 'plain' });
    rest = rest.trim();
    if (!rest) return tokens;
    if (rest.startsWith('#')) return [...tokens, { text: rest, cls: 'comment' }];
    if (rest === '---' || rest === '...') return [...tokens, { text: rest, cls: 'marker' }];
    if (rest === '-' || rest.startsWith('- ')) {
      tokens.push({ text: rest.slice(0, 2), cls: 'marker' });
      rest = rest.slice(2);
      continue;
    }
    break;
  }
  const key = KEY_LINE.exec(rest);
  if (key) {
    const [, name, colon, gap, value] = key as unknown as [string, string, string, string, string];
    tokens.push({ text: name, cls: 'key' }, { text: colon, cls: 'colon' });
    if (value) {
      if (gap) tokens.push({ text: gap, cls: 'plain' });
      tokens.push(...tokenizeScalar(value));
    }
    return tokens;
  }
  if (rest.includes('{{') || rest.includes('}}') || rest.startsWith('export ')) {
    return [...tokens, ...tokenizeTemplate(rest)];
  }
  return [...tokens, ...tokenizeScalar(rest)];
}

// Tokens of the lines of one text, computed the first time a line is shown.
export function lineTokenCache(lines: readonly string[]): (index: number) => Token[] {
  const cache = new Map<number, Token[]>();
  return (index) => {
    let tokens = cache.get(index);
    if (!tokens) {
      tokens = tokenizeLine(lines[index] ?? '');
      cache.set(index, tokens);
    }
    return tokens;
  };
}
