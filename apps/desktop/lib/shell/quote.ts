// Quoting for command texts the interface puts on the clipboard: a value
// pasted into a POSIX shell stays one word and runs nothing, whatever it holds.

const plainWord = /^[A-Za-z0-9_./:=@%+-]+$/;

export function shellQuote(value: string | number): string {
  const text = String(value);
  if (plainWord.test(text)) return text;
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

// A command line from its words, each quoted as needed.
export function shellCommand(...words: Array<string | number>): string {
  return words.map(shellQuote).join(' ');
}

// One double-quoted word: the characters a POSIX shell still reads inside
// double quotes are escaped, so the value expands to nothing and runs nothing.
export function shellDoubleQuote(value: string): string {
  return `"${value.replace(/[\\"$`]/g, '\\$&')}"`;
}
