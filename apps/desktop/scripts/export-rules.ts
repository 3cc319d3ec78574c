// What scripts/check-export.ts holds the exported files to, without the file
// system: which network addresses a text names, which of them are allowed, and
// which style sheets a page must not carry.

const loopbackHosts = new Set(['127.0.0.1', 'localhost']);

// The framework and React bundles name a few addresses in texts that are never
// loaded (XML namespace names, documentation links of error messages, the URL
// parser self-test of the polyfills for old script engines); exactly those are
// allowed, listed one by one, so that any new address fails the check.
const knownTexts = [
  'http://www.w3.org/2000/svg',
  'http://www.w3.org/1999/xlink',
  'http://www.w3.org/1999/xhtml',
  'http://www.w3.org/1998/Math/MathML',
  'http://www.w3.org/XML/1998/namespace',
  'https://github.com/zloirock/core-js',
  'https://github.com/zloirock/core-js/blob/v3.38.1/LICENSE',
  'https://x',
  'https://a',
  'https://a@b',
  'https://a/c%20d?a=1&c=3',
  'https://a#б',
  'https://тест',
  'http://n',
];
const knownPrefixes = ['https://react.dev/errors/', 'https://nextjs.org/docs/'];

const rest = String.raw`[^\s"'\x60<>()\\]+`;
// http(s) and WebSocket addresses, and protocol-relative ones ("//host/..."),
// which take the page's own scheme. A protocol-relative address counts where a
// quote, parenthesis, "=" or space opens it and a host name follows, so the
// "//" of code and of other schemes is not taken for one.
const address = new RegExp(
  String.raw`(?:https?|wss?):\/\/${rest}|(?<=^|["'\x60(=\s])\/\/(?=[\p{L}\d-]+(?:\.[\p{L}\d-]+)+|localhost\b|\[)${rest}`,
  'giu',
);

export function namedAddresses(text: string): string[] {
  return Array.from(text.matchAll(address), (match) => match[0]);
}

export function hostOf(url: string): string {
  const authority = url.replace(/^(?:[a-z]+:)?\/\//i, '').split(/[/?#]/)[0] ?? '';
  const withoutUser = authority.slice(authority.lastIndexOf('@') + 1);
  return withoutUser.replace(/:[^:]*$/, '').toLowerCase();
}

export function allowedAddress(url: string): boolean {
  if (loopbackHosts.has(hostOf(url))) return true;
  if (knownTexts.includes(url)) return true;
  return knownPrefixes.some((prefix) => url.startsWith(prefix));
}

export function disallowedAddresses(text: string): string[] {
  return namedAddresses(text).filter((url) => !allowedAddress(url));
}

// The pages shown without a workspace, which load no terminal.
export const pagesWithoutTerminal = ['404.html', '_not-found.html'];

const terminalRule = /\.xterm[\s{,.:>[-]/;

export function stylesheetsOf(html: string): string[] {
  const links = html.match(/<link\b[^>]*>/gi) ?? [];
  return links
    .filter((link) => /\brel=["']?stylesheet\b/i.test(link))
    .map((link) => /\bhref=["']([^"']+)["']/i.exec(link)?.[1])
    .filter((href): href is string => href !== undefined);
}

// The style sheets of a page that hold the terminal's rules; readSheet gives
// the text of a sheet by its address, or undefined when there is none.
export function terminalStylesheets(html: string, readSheet: (href: string) => string | undefined): string[] {
  return stylesheetsOf(html).filter((href) => terminalRule.test(readSheet(href) ?? ''));
}
