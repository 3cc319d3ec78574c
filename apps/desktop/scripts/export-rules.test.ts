import { describe, expect, it } from 'vitest';
import { disallowedAddresses, hostOf, stylesheetsOf, terminalStylesheets } from './export-rules';

describe('disallowedAddresses', () => {
  it.each([
    ['an https address', 'fetch("https://cdn.example.com/a.js")', ['https://cdn.example.com/a.js']],
    ['an http address in upper case', 'src=HTTP://example.com/x', ['HTTP://example.com/x']],
    ['a WebSocket address', 'new WebSocket("ws://example.com:8080/s")', ['ws://example.com:8080/s']],
    ['a secure WebSocket address', "new WebSocket('wss://stream.example.com')", ['wss://stream.example.com']],
    ['a protocol-relative script', '<script src="//cdn.example.com/x.js"></script>', ['//cdn.example.com/x.js']],
    [
      'a protocol-relative style sheet address',
      '.a{background:url(//img.example.com/b.png)}',
      ['//img.example.com/b.png'],
    ],
    ['a protocol-relative address after "="', '<img src=//example.com/p.png>', ['//example.com/p.png']],
    ['a protocol-relative template text', 'a=`//api.example.com/v1`', ['//api.example.com/v1']],
    ['a protocol-relative address to an IPv6 host', 'x="//[2001:db8::1]/"', ['//[2001:db8::1]/']],
    ['a protocol-relative address to a non-Latin host', 'x="//тест.рф/"', ['//тест.рф/']],
    ['loopback addresses of every form', 'ws://127.0.0.1:3005/s "//localhost:3005/x" wss://localhost/', []],
    ['a user name that names a loopback host', 'wss://127.0.0.1@example.com/', ['wss://127.0.0.1@example.com/']],
    ['the known texts of the bundles', '"http://www.w3.org/2000/svg" https://react.dev/errors/418', []],
    ['a known text is no prefix', 'https://www.w3.org/2000/svg/evil', ['https://www.w3.org/2000/svg/evil']],
    [
      'slashes of code: comments, regular expressions, joined texts',
      '// note\n.replace(/\\//g,"_") "//"+host a//b.c',
      [],
    ],
    ['the slashes of another scheme', 'file:///etc/passwd blob://x.y/z', []],
  ])('%s', (_name, text, expected) => {
    expect(disallowedAddresses(text)).toEqual(expected);
  });
});

describe('hostOf', () => {
  it.each([
    ['https://user@example.com:8443/a', 'example.com'],
    ['wss://LOCALHOST:3005', 'localhost'],
    ['//127.0.0.1:3005/x?y', '127.0.0.1'],
  ])('%s is on %s', (url, host) => {
    expect(hostOf(url)).toBe(host);
  });
});

describe('terminal style sheet', () => {
  const sheets: Record<string, string> = {
    '/_next/static/chunks/app.css': '.flex{display:flex}',
    '/_next/static/chunks/terminal.css': '.xterm{cursor:text}.xterm .xterm-viewport{overflow-y:scroll}',
    '/_next/static/chunks/named.css': '.xtermish-card{color:red}',
  };
  const page = (...hrefs: string[]) =>
    `<html><head>${hrefs.map((h) => `<link rel="stylesheet" href="${h}" data-precedence="next"/>`).join('')}` +
    '<link rel="preload" href="/_next/static/chunks/terminal.css" as="style"/></head></html>';

  it('reads the style sheets a page links, not its preloads', () => {
    expect(stylesheetsOf(page('/a.css', '/b.css'))).toEqual(['/a.css', '/b.css']);
  });

  it.each([
    ['the application sheet alone', ['/_next/static/chunks/app.css'], []],
    [
      'a sheet with the terminal rules',
      ['/_next/static/chunks/app.css', '/_next/static/chunks/terminal.css'],
      ['/_next/static/chunks/terminal.css'],
    ],
    ['a class that only begins like the terminal', ['/_next/static/chunks/named.css'], []],
    ['a sheet that is not in the export', ['/missing.css'], []],
  ])('%s', (_name, hrefs, expected) => {
    expect(terminalStylesheets(page(...hrefs), (href) => sheets[href])).toEqual(expected);
  });
});
